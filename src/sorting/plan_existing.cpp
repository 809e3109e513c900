/*
 * Fills in the parts of a plan that need the files' contents. Rows whose target is on disk are
 * compared with that file first; plan_asides then relies on the aside paths this left in the rows,
 * and on will_place and the groups being settled. The duplicate search works on the sources alone.
 */
#include "sorting/plan_existing.h"

#include <unordered_set>

#include "platform/file_ops.h"

namespace kestrune {
namespace {

void plan_aside(RowPlan& row, const std::string& source, const std::string& target,
                const DuplicatesAside& aside) {
  if (!goes_aside(row.existing, source, target)) return;
  // The path is stored even when something already has that name; aside_taken tells the two cases
  // apart.
  std::string& path = row.rare_to_fill().aside_path;
  path = aside.path_for(source);
  row.aside_taken = path_exists(path);
}

}  // namespace

void plan_existing(RowPlan& row, const std::string& source, bool copy,
                   const DuplicatesAside* aside) {
  row.existing = compare_existing(source, row.target_path);
  if (!copy && aside) plan_aside(row, source, row.target_path, *aside);
}

void plan_asides(SortingPlan& plan, const std::vector<std::string>& sources, bool copy,
                 const DuplicatesAside* aside) {
  if (copy || !aside) return;
  const bool ignore_case = plan.name_case == NameCase::Insensitive;
  // The row of a group that takes the target.
  const auto taker = [&](std::optional<std::size_t> group) -> std::optional<std::size_t> {
    if (!group) return std::nullopt;
    for (const std::size_t o : plan.groups[*group]) {
      if (plan.rows[o].will_place) return o;
    }
    return std::nullopt;
  };
  std::unordered_set<std::string> going;  // names in the folder, in list order
  for (std::size_t r = 0; r < plan.rows.size(); ++r) {
    RowPlan& row = plan.rows[r];
    if (row.failure() || row.will_place) continue;
    if (!row.target_exists) {
      // Nothing is at the target yet, so the source of the row that will take it is compared in
      // its place.
      auto first = taker(row.same_group);
      if (!first && ignore_case) first = taker(row.case_group);
      if (!first) continue;
      row.existing = compare_existing(sources[r], sources[*first]);
      plan_aside(row, sources[r], sources[*first], *aside);
    }
    const std::string& path = row.rare().aside_path;
    // Two rows bound for one path: the first inserts it and stays free, the second finds it there
    // and is marked taken.
    if (!path.empty() && !row.aside_taken && !going.insert(path).second) {
      row.aside_taken = true;
    }
  }
}

bool plan_duplicates(SortingPlan& plan, const std::vector<std::string>& sources,
                     const DuplicateProgress& go_on) {
  // Stays true when the search is stopped, although no row is marked then.
  plan.duplicates_searched = true;
  const DuplicateSearch found = find_duplicates(sources, go_on);
  if (found.stopped) return false;
  for (std::size_t g = 0; g < found.groups.size(); ++g) {
    for (const DuplicateMember& m : found.groups[g].members) {
      if (m.index >= plan.rows.size()) continue;
      plan.rows[m.index].recording = g;
      plan.rows[m.index].rare_to_fill().listed_as = sources[m.index];
    }
  }
  mark_recordings(plan);
  return true;
}

}  // namespace kestrune
