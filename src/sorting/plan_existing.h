#pragma once
// What a plan learns by reading the files themselves, not only their tags:
// what the files at taken targets hold, where sources would be put aside,
// and the duplicates within the list. Only rows that need it are read.

#include <string>
#include <vector>

#include "sorting/aside.h"
#include "sorting/duplicates.h"
#include "sorting/sorting_plan.h"

namespace kestrune {

// A row whose target is there: what the file there holds and, in a move
// with a duplicates folder, where the source goes when that is the same
// recording.
void plan_existing(RowPlan& row, const std::string& source, bool copy,
                   const DuplicatesAside* aside);

// In a move with a duplicates folder, once the clashes are known: a row
// whose target another row takes first goes aside when that row's source
// holds the same recording. A name in the folder that an earlier row goes
// to counts as taken.
void plan_asides(SortingPlan& plan, const std::vector<std::string>& sources, bool copy,
                 const DuplicatesAside* aside);

// Groups the rows' sources by recording (duplicates.h) and marks every row
// after the first of a group. False when `go_on` stopped the search (the
// rows are then not marked).
bool plan_duplicates(SortingPlan& plan, const std::vector<std::string>& sources,
                     const DuplicateProgress& go_on);

}  // namespace kestrune
