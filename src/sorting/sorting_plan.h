#pragma once
// The plan of a whole list: for every row its target and what will happen
// there, worked out without changing anything on disk. A preview and a dry
// run show it; the rows' clashes with each other are found only once every
// target is known.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "sorting/destination.h"
#include "sorting/name_compare.h"
#include "sorting/placement.h"

namespace kestrune {

// What the plan found for one row.
struct RowPlan {
  std::string target_path;            // full path of the target
  std::size_t below_destination = 0;  // where the part below the destination begins
  std::string status;                 // the status word the row got

  // The file cannot be placed.
  bool source_unreadable = false;  // gone, not a file, or not readable
  bool empty_name = false;         // the file-name pattern gives an empty name
  bool level_blocked = false;      // a file stands where a folder level must go
  std::string blocked_path;        // that file
  // A file of that name is already there: the row will not be placed.
  bool target_exists = false;
  // Other rows of the list, by group (an index into SortingPlan::groups):
  // the same target, a target that differs only in letter case, one that
  // differs only in Unicode form (and perhaps case).
  std::optional<std::size_t> same_group, case_group, form_group;
  bool name_shortened = false;              // a level or the file name was cut to fit
  std::vector<const char*> fallbacks;       // fallback folders used
  std::vector<NameChange> windows_changes;  // names changed so that Windows can open them
  FolderFindings folders;                   // what lies in the destination where the levels go
  // Filled from the whole list: the row is the one of its targets that the
  // run will place.
  bool will_place = false;

  std::string_view relative_target() const {
    return std::string_view(target_path).substr(below_destination);
  }
  bool failure() const { return source_unreadable || empty_name || level_blocked; }
};

struct SortingPlan {
  std::string destination;
  NameCase name_case = NameCase::Unknown;  // of the destination's file system
  FileSystemKind file_system;              // the destination's
  // Names were made so that Windows can open them: the destination's file
  // system is one Windows reads, or the settings asked for it.
  bool windows_names = false;
  std::vector<RowPlan> rows;  // the rows planned, in list order (all, unless stopped)
  std::vector<std::vector<std::size_t>> groups;  // rows of each group, in list order

  // Two rows on one target, or on targets that differ only in letter case
  // where the destination ignores case: only one of them can be placed.
  bool clash(std::size_t row) const;
  // Worth a look, but nothing is lost: targets alike in case on a destination
  // that tells case apart (or cannot say), alike in Unicode form, a name
  // shortened to fit or changed for Windows, a folder already there that
  // differs only in case or form, a level that leads outside the destination.
  bool warning(std::size_t row) const;
  bool needs_attention(std::size_t row) const;
  // The first other row of a group the row belongs to; nullopt when none.
  std::optional<std::size_t> partner(std::optional<std::size_t> group, std::size_t row) const;
};

// One thing the plan found for a row, for the hosts to put into words.
enum class NoteKind {
  SourceUnreadable,  // failure
  EmptyName,         // failure
  LevelBlocked,      // failure; text: the file in the way
  SameTarget,        // clash; other_row: another row with that target
  CaseClash,         // clash; other_row: a row whose target differs only in case
  TargetExists,      // not placed: a file of that name is already there
  CaseAlike,         // warning; other_row: as CaseClash, destination tells case apart
  FormAlike,         // warning; other_row: a row whose target differs only in Unicode form
  NameShortened,     // warning
  WindowsName,       // warning; text: the name as built, detail: the name Windows can open
  FolderCaseThere,   // warning; text: a folder already there differing only in case
  FolderFormThere,   // warning; text: a folder already there differing only in Unicode form
  LeadsOutside,      // warning; text: the level (a symbolic link), detail: where it leads
  Fallback,          // information; text: the fallback folders, ", " between them
  FolderUsed,        // information; text: a folder already there that the level goes into
};
enum class NoteSeverity { Failure, Clash, NotPlaced, Warning, Info };
NoteSeverity severity(NoteKind kind);

struct PlanNote {
  NoteKind kind;
  std::optional<std::size_t> other_row;
  std::string text;
  std::string detail;
};

// The row's notes, the most severe first; empty when the file goes to its
// target without remark.
std::vector<PlanNote> notes_of(const SortingPlan& plan, std::size_t row);

// Called now and then in a long walk over the rows, so that a window can
// handle its events meanwhile.
using Tick = std::function<void()>;

// Fills the groups and `will_place` from the rows' targets: called once every
// row is planned. `tick`, when given, is called after every few thousand
// rows (never for a short list).
void find_clashes(SortingPlan& plan, const Tick& tick = {});

struct PlanSummary {
  std::size_t rows = 0;
  std::size_t to_place = 0;       // rows that will be placed
  std::size_t already_there = 0;  // a file of that name exists
  std::size_t clashes = 0;        // rows in a clash
  std::size_t failures = 0;       // rows that cannot be placed
  std::size_t warnings = 0;
  std::size_t fallbacks = 0;  // rows using a fallback folder
  // What a script checking a plan must not ignore: clashes and failures.
  bool blocking() const { return clashes > 0 || failures > 0; }
};
PlanSummary summarize(const SortingPlan& plan);

// What a run did, counted as the rows come.
struct RunSummary {
  std::size_t placed = 0, target_existed = 0, failed = 0;
  std::size_t placed_with_warnings = 0;  // among placed: times not kept, a changed source kept
  void add(const PlaceResult& r);
};

}  // namespace kestrune
