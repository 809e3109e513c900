#pragma once
// Taking a run back from its journal, acting only on what the journal proves
// the run did. A moved file goes back to its source while the file at the
// target is still the one the run placed. A copy is removed only while
// another copy is certain: its source is still there with the same bytes;
// otherwise it is kept and reported. A transfer the run did not finish is
// resolved from the steps its journal recorded (and, where the file system
// keeps inode numbers, from the inode the file had): a file the run cannot be
// shown to have put at the target is never touched, and what it left half
// made (temporary files, placeholders) goes. Source folders a move run
// removed once it had emptied them are made again first; folders the run
// created are removed when they are empty afterwards.
//
// The undo writes a journal of its own, with the same steps, and an end line
// when it came to its end: an undo that stopped part way (killed, or its
// journal could not be written) is finished by the next undo of that run,
// and the run counts as undone only then. An undo can be undone in turn. A
// run still going (its journal locked) is never undone.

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
  RemoveCopy,     // the copy is removed (the same bytes are at its source)
  Relink,         // the link is made again at its source, the copy removed
  MoveLinkAgain,  // undoing a re-made link: its file placed as a copy again, the link removed
  CopyAgain,      // undoing a removed copy: copied again
};

// Why an entry was not undone, for texts in other languages.
enum class UndoReason {
  None,
  Changed,          // the file at the target changed since the run; kept there
  Gone,             // the file is no longer where the run left it
  PlaceTaken,       // another file has its old place; kept where the run put it
  NotKnown,         // the file found is not known as the one the run placed
  OriginalGone,     // a copy whose original is gone: it may be the last one; kept
  OriginalChanged,  // a copy whose original no longer holds the same bytes; kept
  Error,            // the file system refused (the reason says why)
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
  bool resumed = false;        // an earlier undo of the run had stopped part way and was finished
  bool complete = false;       // came to its end: the run counts as undone
  std::vector<UndoItem> items;
  std::size_t folders_removed = 0;
  std::size_t folders_restored = 0;      // emptied source folders the run removed, made again
  std::size_t folders_not_restored = 0;  // those the disk refused to make
  std::size_t leftovers_removed = 0;     // temporary files and placeholders of cut-off transfers
  std::string journal_error;             // the undo's journal broke: the undo stopped there
  std::size_t count(UndoOutcome o) const;
  std::size_t count(UndoAction a, UndoOutcome o) const;
};

// Called after each entry, with its place among `total`.
using UndoProgress =
    std::function<void(const UndoItem& item, std::size_t index, std::size_t total)>;

// Undoes the journal at journal_path; writes the undo's own journal into
// runs_folder, or goes on with the one an earlier undo of this run left
// unfinished. A dry run changes nothing and writes nothing: its items say
// what would be done (outcome Undone for what would be). Throws JournalBusy
// when the run (or an undo of it) is still going, JournalError when the
// journal cannot be read or is damaged, or the undo's journal cannot be made
// (each before anything is changed).
//
// The run's destination must be there (DestinationMissing otherwise: a disk
// not plugged in); `destination_now` names where it is mounted now when that
// is another place than the run's.
UndoReport undo_run(const std::string& journal_path, const std::string& runs_folder, bool dry_run,
                    const UndoProgress& progress = {}, const std::string& destination_now = {});

}  // namespace kestrune
