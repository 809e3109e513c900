#pragma once
// The plan of a whole list: for every row its target and what will happen
// there, worked out without changing anything on disk. A preview and a dry
// run show it; the rows' clashes with each other are found only once every
// target is known.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "sorting/destination.h"
#include "sorting/existing.h"
#include "sorting/name_compare.h"
#include "sorting/placement.h"

namespace kestrune {

struct PlanNote;

// What the plan found for one row.
struct RowPlan {
  std::string target_path;            // full path of the target
  std::size_t below_destination = 0;  // where the part below the destination begins
  std::string status;                 // the status word the row got

  // The file cannot be placed.
  bool source_unreadable = false;       // gone, not a file, or not readable
  bool empty_name = false;              // the file-name pattern gives an empty name
  bool level_blocked = false;           // a file stands where a folder level must go (rare())
  bool destination_unwritable = false;  // nothing can be written there (SortingPlan::unwritable)
  // A file of that name is already there: the row will not be placed.
  bool target_exists = false;
  bool name_shortened = false;         // a level or the file name was cut to fit
  bool kept_name = false;              // renaming named nothing: the file keeps its own name
  AudioFound audio = AudioFound::Yes;  // what the readers found of its sound
  bool copy = true;                    // copied, or moved, as the settings said at its turn
  // Filled from the whole list: the row is the one of its targets that the
  // run will place.
  bool will_place = false;
  // A move with a duplicates folder: a file of the name the source would
  // take there (rare().aside_path) is there already.
  bool aside_taken = false;
  // What the file already at the target holds (target_exists); with a
  // duplicates folder, also what the row that takes the target first
  // places there.
  Existing existing = Existing::Unknown;
  // Other rows of the list, by group (an index into SortingPlan::groups):
  // the same target, a target that differs only in letter case, one that
  // differs only in Unicode form (and perhaps case).
  std::optional<std::size_t> same_group, case_group, form_group;
  // Duplicates in the list: the group of rows holding this recording and,
  // filled from the whole list, the group's first row, when that is another.
  std::optional<std::size_t> recording;
  std::optional<std::size_t> same_recording_as;

  // What few rows have, kept apart, so that a row without any of it (most
  // rows) holds no room for it: a million rows stay small.
  struct Rare {
    std::string blocked_path;                 // level_blocked: the file in the way
    std::vector<const char*> fallbacks;       // fallback folders used
    std::vector<NameChange> windows_changes;  // names changed so that Windows can open them
    FolderFindings folders;                   // what lies in the destination where the levels go
    // A move with a duplicates folder: where the source goes since its
    // target holds the same recording.
    std::string aside_path;
    std::string listed_as;  // the source as listed, for the rows of a recording's group
    // On the last listed row of a source folder: what becomes of the files
    // it leaves there (companion files, the folder emptied), see left_behind.h.
    std::vector<PlanNote> after;
  };
  const Rare& rare() const;
  // The row's own, made when it has none.
  Rare& rare_to_fill();

  std::string_view relative_target() const {
    return std::string_view(target_path).substr(below_destination);
  }
  bool failure() const {
    return source_unreadable || empty_name || level_blocked || destination_unwritable;
  }

 private:
  // Copied with the row, as its other fields are.
  template <typename T>
  class Copied {
   public:
    Copied() = default;
    Copied(const Copied& other) : p_(other.p_ ? new T(*other.p_) : nullptr) {}
    Copied(Copied&&) noexcept = default;
    Copied& operator=(const Copied& other) {
      if (this != &other) p_.reset(other.p_ ? new T(*other.p_) : nullptr);
      return *this;
    }
    Copied& operator=(Copied&&) noexcept = default;
    explicit operator bool() const { return p_ != nullptr; }
    T& operator*() const { return *p_; }
    void reset(T* p) { p_.reset(p); }

   private:
    std::unique_ptr<T> p_;
  };
  Copied<Rare> rare_;
};

struct SortingPlan {
  std::string destination;
  NameCase name_case = NameCase::Unknown;  // of the destination's file system
  FileSystemKind file_system;              // the destination's
  // Names were made so that Windows can open them: the destination's file
  // system is one Windows reads, or the settings asked for it.
  bool windows_names = false;
  // Why nothing can be written into the destination (read-only, no
  // permission, immutable), in the system's words; empty when it can be.
  std::string unwritable;
  std::vector<RowPlan> rows;  // the rows planned, in list order (all, unless stopped)
  std::vector<std::vector<std::size_t>> groups;  // rows of each group, in list order
  // Duplicates in the list were looked for (SettingsValues::FindDuplicates).
  bool duplicates_searched = false;

  // Two rows on one target, or on targets that differ only in letter case
  // where the destination ignores case: only one of them can be placed.
  bool clash(std::size_t row) const;
  // Worth a look, but nothing is lost: targets alike in case on a destination
  // that tells case apart (or cannot say), alike in Unicode form, a name
  // shortened to fit or changed for Windows, a folder already there that
  // differs only in case or form, a level that leads outside the destination.
  bool warning(std::size_t row) const;
  bool needs_attention(std::size_t row) const;
  // The row is not placed, and its source goes into the duplicates folder.
  bool goes_aside(std::size_t row) const;
  // A clash that putting aside settles: the row goes aside, or it is placed
  // and every other row of its clash goes aside.
  bool clash_settled(std::size_t row) const;
  // The first other row of a group the row belongs to; nullopt when none.
  std::optional<std::size_t> partner(std::optional<std::size_t> group, std::size_t row) const;
};

// One thing the plan found for a row, for the hosts to put into words.
enum class NoteKind {
  SourceUnreadable,  // failure
  EmptyName,         // failure
  LevelBlocked,      // failure; text: the file in the way
  Unwritable,        // failure; text: why the destination cannot be written
  SameTarget,        // clash; other_row: another row with that target
  CaseClash,         // clash; other_row: a row whose target differs only in case
  TargetExists,      // not placed: a file of that name is already there; existing: what it holds
  PutAside,          // not placed; text: where the source goes, existing: what the target holds
  AsideTaken,        // not placed, stays; text: the name taken in the duplicates folder
  CaseAlike,         // warning; other_row: as CaseClash, destination tells case apart
  FormAlike,         // warning; other_row: a row whose target differs only in Unicode form
  NameShortened,     // warning
  WindowsName,       // warning; text: the name as built, detail: the name Windows can open
  FolderCaseThere,   // warning; text: a folder already there differing only in case
  FolderFormThere,   // warning; text: a folder already there differing only in Unicode form
  LeadsOutside,      // warning; text: the level (a symbolic link), detail: where it leads
  KeptName,          // warning: renaming named nothing, the file keeps its own name
  NotAudio,          // warning: the readers found no sound (RowPlan::audio says what)
  Fallback,          // information; text: the fallback folders, ", " between them
  FolderUsed,        // information; text: a folder already there that the level goes into
  SameRecording,     // a duplicate; other_row: the group's first row, text: its source
  // What a source folder's files leave behind, on its last listed row; one
  // note for each companion file (text: its path), saying where it goes or
  // why it stays:
  CompanionGoes,        // information; detail: the folder it goes to
  CompanionThere,       // information; detail: the file of its name already there
  CompanionFailed,      // warning; detail: why
  CompanionsSeveral,    // information; the folder's files go to several folders
  CompanionsNotAll,     // information; not every listed file of the folder is placed
  CompanionsMusicLeft,  // information; music files not in the list stay in the folder (a move)
  FolderPruned,         // information; text: a source folder the move empties, removed
};
enum class NoteSeverity { Failure, Clash, NotPlaced, Warning, Info };
NoteSeverity severity(NoteKind kind);

struct PlanNote {
  NoteKind kind;
  std::optional<std::size_t> other_row;
  std::string text;
  std::string detail;
  Existing existing = Existing::Unknown;
};

// Defined once PlanNote is complete: a Rare can only be made and destroyed
// from here on.
inline const RowPlan::Rare& RowPlan::rare() const {
  static const Rare none;
  return rare_ ? *rare_ : none;
}
inline RowPlan::Rare& RowPlan::rare_to_fill() {
  if (!rare_) rare_.reset(new Rare);
  return *rare_;
}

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
// Fills `same_recording_as` from the rows' recording groups (find_clashes
// calls it too).
void mark_recordings(SortingPlan& plan);

struct PlanSummary {
  std::size_t rows = 0;
  std::size_t to_place = 0;              // rows that will be placed
  std::size_t already_there = 0;         // a file of that name exists
  std::size_t clashes = 0;               // rows in a clash
  std::size_t clashes_placed = 0;        // of those, rows placed first (the others are left out)
  std::size_t to_copy = 0, to_move = 0;  // rows to place, by how
  std::size_t failures = 0;              // rows that cannot be placed
  std::size_t warnings = 0;
  std::size_t fallbacks = 0;  // rows using a fallback folder
  // Of the targets already there, what they hold.
  std::size_t identical = 0, same_audio = 0, different = 0;
  std::size_t to_put_aside = 0;  // sources that go into the duplicates folder
  std::size_t duplicates = 0;    // rows marked as the same recording as an earlier row
  std::size_t companions = 0;    // companion files that go with their album
  std::size_t pruned = 0;        // emptied source folders to remove
  // What a script checking a plan must not ignore: clashes and failures.
  bool blocking() const { return clashes > 0 || failures > 0; }
};
PlanSummary summarize(const SortingPlan& plan);

// What a run did, counted as the rows come.
struct RunSummary {
  std::size_t placed = 0, target_existed = 0, failed = 0;
  // Among placed: times not kept, a changed source kept, its own name kept,
  // no sound found.
  std::size_t placed_with_warnings = 0;
  // Among target_existed: what the files there held, and the sources put
  // aside (or that stayed although they were to go).
  std::size_t identical = 0, same_audio = 0, different = 0;
  std::size_t put_aside = 0, not_put_aside = 0;
  // After the rows: companion files placed with their album or left where
  // they were, and emptied source folders removed.
  std::size_t companions_placed = 0, companions_stayed = 0, pruned = 0;
  void add(const PlaceResult& r);
  // The notes a source folder's companions and pruning gave (see left_behind.h).
  void add(const std::vector<PlanNote>& after);
};

}  // namespace kestrune
