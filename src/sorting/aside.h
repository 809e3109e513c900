#pragma once
// Putting duplicates aside: in a move run, a source whose target already
// holds the same bytes or the same recording with other tags is moved into a
// folder the user chose, keeping its path below the listed folder it came
// from. Nothing is deleted and nothing is overwritten; the move is a
// journalled transfer like any other, and undone like one.

#include <string>
#include <vector>

#include "sorting/existing.h"
#include "sorting/placement.h"

namespace kestrune {

struct DuplicatesAside {
  // `folder`: where the files go (made absolute); `listed`: the folders the
  // list was made from, as source_folders gives them (journal.h).
  DuplicatesAside(const std::string& folder, std::vector<std::string> listed);
  std::string folder;               // absolute, with a trailing separator
  std::vector<std::string> listed;  // absolute, none below another
  // Where a source goes: the folder, then the source's path below the
  // outermost listed folder that holds it (its name alone when none does).
  std::string path_for(const std::string& source) const;
};

// Whether a source goes aside: its target holds the same bytes or the same
// audio, and is another file than the source (not the source itself under
// another name, a hard link, or a link to it).
bool goes_aside(Existing existing, const std::string& source, const std::string& target);

// Moves the source to aside.path_for(source) without replacing anything:
// the folders below aside.folder that are missing are made first, each told
// to the recorder before it is made, then the move is recorded as any
// transfer is. A name taken in the folder leaves the source where it is
// (Taken), and so does a failure; folders made for it go again.
AsideResult put_aside(const std::string& source, const DuplicatesAside& aside,
                      PlacementRecorder* recorder);

// What a run does where a placement found its target taken: tells what the
// file there holds, and puts the source aside when `aside` is given, the run
// moves (not copies) and the target holds the same recording. True when the
// source was touched (moved, or a move was tried).
bool settle_existing(PlaceResult& result, const std::string& source, bool copy,
                     const DuplicatesAside* aside, PlacementRecorder* recorder);

}  // namespace kestrune
