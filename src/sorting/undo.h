#pragma once
// Taking a run back from its journal. A moved file goes back to its source,
// a copy is removed, a link placed as a copy is made a link again; each only
// while the file at the target is still the one the run placed (same inode,
// device, size and modification time), otherwise it is kept and reported.
// A transfer the run did not finish (an intent line without its outcome) is
// resolved by looking at both places, and nothing is removed unless the file
// is whole in the other place. Folders the run created are removed when they
// are empty afterwards. The undo writes a journal of its own, so it can be
// undone in turn (which does the transfers again by the same rules).

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "sorting/journal.h"

namespace kestrune {

enum class UndoOutcome {
  Undone,       // the file is back (or the copy gone)
  NothingToDo,  // already as before the run: undone before, or the transfer never happened
  NotUndone,    // kept and reported: changed since the run, gone, or its old place is taken
  Failed,       // the file system refused
};

// What the undo does with one entry.
enum class UndoAction {
  None,
  MoveBack,       // the file goes back to its source
  RemoveCopy,     // the copy is removed (the original is at its source)
  Relink,         // the link is made again at its source, the copy removed
  MoveLinkAgain,  // undoing a re-made link: its file placed as a copy again, the link removed
  CopyAgain,      // undoing a removed copy: copied again
};

// Why an entry was not undone, for texts in other languages.
enum class UndoReason {
  None,
  Changed,     // the file at the target changed since the run; kept there
  Gone,        // the file is no longer where the run left it
  PlaceTaken,  // another file has its old place; kept where the run put it
  NotKnown,    // the file found is not known as the one the run placed
  Error,       // the file system refused (the reason says why)
};

struct UndoItem {
  JournalEntry entry;  // of the journal being undone
  UndoAction action = UndoAction::None;
  UndoOutcome outcome = UndoOutcome::NothingToDo;
  UndoReason why = UndoReason::None;
  std::string reason;  // for NotUndone and Failed (and what NothingToDo found)
  std::string path;    // the path the reason concerns
};

struct UndoReport {
  std::string undone_journal;  // the journal taken back
  std::string own_journal;     // the undo's journal (empty for a dry run)
  std::vector<UndoItem> items;
  std::size_t folders_removed = 0;
  std::string journal_error;  // the undo's journal broke: the undo stopped there
  std::size_t count(UndoOutcome o) const;
  std::size_t count(UndoAction a, UndoOutcome o) const;
};

// Called after each entry, with its place among `total`.
using UndoProgress =
    std::function<void(const UndoItem& item, std::size_t index, std::size_t total)>;

// Undoes the journal; writes the undo's own journal into runs_folder. A dry
// run changes nothing and writes nothing: its items say what would be done
// (outcome Undone for what would be). Throws JournalError when the undo's
// journal cannot be made (before anything is changed).
UndoReport UndoRun(const Journal& journal, const std::string& runs_folder, bool dry_run,
                   const UndoProgress& progress = {});

}  // namespace kestrune
