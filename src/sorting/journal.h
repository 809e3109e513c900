#pragma once
// The journal of a run that changes the disk: one file per run in the user's
// state folder, JSON lines, each ending in a checksum of its own bytes. A
// header line (time, mode, destination, the folders the files came from,
// settings), then every step that changes the disk, each recorded before it
// happens or right after it, so that what a killed run leaves is resolved
// from proof: a folder before it is made; for each transfer an intent line
// before it starts, the named temporary file before it is made, the copy
// whole before it gets the target's name, the placeholder that reserves a
// name, the moment the target's name is ours, and the outcome; an emptied
// source folder before a move run removes it. A run that
// comes to its end writes an end line; an undo that took a run back entirely
// writes one too (without it, the undo stopped part way and is finished by
// the next undo).
//
// The file is mapped shared into memory, its blocks allocated ahead: a line
// copied into it is in the kernel's page cache at once, without a system
// call, so a run killed at any moment leaves a journal naming every step it
// took. It is flushed to the disk before a move by copying removes its
// source and at the end; the journal of a move run or an undo also when a
// line comes kSyncSeconds or more after the last flush. A copy run's waits
// for the end: its sources stay where they are, so a power cut during it
// can lose the record of copies, never a file, and a flush in the middle
// of it waits for the disk while the disk is busy writing the copies. While a run or an undo writes
// a journal it holds the file's lock, so no undo takes back a run that is still going.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "platform/file_ops.h"
#include "platform/mapped_file.h"
#include "settings/settings.h"
#include "sorting/placement.h"

namespace kestrune {

// How many journals are kept; the oldest beyond go when a new one is made.
inline constexpr std::size_t kJournalsKept = 50;
// The longest time a written line of a move run or an undo waits for its
// flush to the disk.
inline constexpr double kSyncSeconds = 2.0;

// $XDG_STATE_HOME/kestrune/runs, default ~/.local/state/kestrune/runs (not created).
std::string default_runs_folder();

class JournalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// Another process holds the journal: a run still going, or an undo of it.
class JournalBusy : public JournalError {
 public:
  using JournalError::JournalError;
};
// The run's destination is not there (a disk not plugged in).
class DestinationMissing : public JournalError {
 public:
  DestinationMissing(const std::string& what, std::string destination)
      : JournalError(what), destination_(std::move(destination)) {}
  const std::string& destination() const { return destination_; }

 private:
  std::string destination_;
};

// What a journal line records of a file: enough to tell it is still the same
// file (inode number, size, modification time; the device number is kept but
// never compared: a disk plugged in again comes back with another).
struct FileStamp {
  bool known = false;
  std::uint64_t size = 0, inode = 0, device = 0;
  std::int64_t mtime_sec = 0, mtime_nsec = 0;
  // Where inode numbers do not last: a hash of the contents (see ContentHash).
  ContentHash hash;
  static FileStamp of(const struct stat& st, const ContentHash& hash = {});
  // Size and modification time agree (within granularity_ns), and the inode
  // number too where the file system keeps it.
  bool same_file(const FileStamp& other, bool inodes_stable = true,
                 long long granularity_ns = 0) const;
  // Size and time (a copy keeps them).
  bool same_contents_stamp(const FileStamp& other, long long granularity_ns = 0) const;
};

// What a transfer did. A run makes copies, moves, and moves of symbolic links
// (the file the link points to placed as a copy, then the link removed); an
// undo also re-creates links and removes copies.
enum class EntryKind {
  Copy,      // source copied to target
  Move,      // source moved to target
  MoveLink,  // source, a link with text `link`, placed at target as a copy; link removed
  Relink,    // a link with text `link` made at target; the copy at source removed
  Remove,    // target, a copy of source, removed
};
const char* kind_name(EntryKind kind);

struct JournalEntry {
  std::size_t number = 0;
  std::size_t line = 0;  // of the intent line, counted from 1
  EntryKind kind = EntryKind::Copy;
  std::string source, target;
  std::optional<std::string> link;
  FileStamp before;  // the source (the file a link points to) just before the transfer
  // The steps recorded after the intent.
  std::vector<std::string> temporaries;  // named temporary files, each named before it was made
  FileStamp copied;                      // the copy whole in its temporary or unnamed file
  bool reserving = false;            // the target's name was about to be reserved by a placeholder
  FileStamp reserved;                // the placeholder made
  FileStamp linked;                  // the copy has the target's name
  std::vector<std::string> folders;  // journals written before steps were recorded list them here
  enum class State { Intended, Done, Failed } state = State::Intended;
  FileStamp placed;             // Done: the result
  bool source_kept = false;     // Done: a move whose source changed meanwhile; both stay
  bool times_not_kept = false;  // Done: the destination refused the times
  std::string reason;           // Failed: why
  bool target_existed = false;  // Failed: a file of the target's name was there
};

struct JournalHeader {
  std::string time;  // UTC, ISO 8601
  std::string mode;  // "copy", "move" or "undo"
  std::string destination;
  // The folders the run's files came from (the lists and folders given to
  // it): with the destination, the only places its undo may touch.
  std::vector<std::string> sources;
  std::optional<SettingsValues> settings;
  std::string undoes;  // an undo: the file name of the journal it undoes
  // The folder the destination's file system was mounted at: a disk that is
  // not mounted there any more is not the run's destination.
  std::string mount = {};
  // A move run that puts files whose targets hold the same recording aside:
  // the folder they go to, a place of the run's as well.
  std::string duplicates = {};
  // 1: written by a version before line checksums and recorded steps (such a
  // journal names no source folders and no steps, and has no end line).
  int version = 2;
};

struct Journal {
  std::string path;
  JournalHeader header;
  std::vector<JournalEntry> entries;  // in the order of their intent lines
  std::vector<std::string> folders;   // made by the run, in order, each named before it was made
  // Emptied source folders a move run removed, in order, each named before it went.
  std::vector<std::string> pruned;
  // Where the run placed files: the header's destination, then each named
  // anew during the run (or found at another place by an undo).
  std::vector<std::string> destinations;
  // While reading: the mode in force (the header's, then each named anew
  // when the run switched between copying and moving).
  std::string mode_in_force;
  bool ended = false;    // the run (or the undo) came to its end
  bool cleaned = false;  // a later run removed what this one left half made
  bool checked = true;   // lines carry checksums (journals of older versions do not)
};

// The run's destination (the disk it went to) is now at `now`: every path
// below the recorded destination is taken there, and `now` becomes the
// destination.
void rebase_destination(Journal& journal, const std::string& now);

// Reads and checks a journal. Throws JournalError when it cannot be read or
// has no header, and when a line is damaged (its checksum does not match, it
// is not a journal line, a path lies outside the places the header names, a
// kind does not fit the mode), naming the line; a last line cut short by a
// kill or a power cut is passed over. Opens only regular files, never waiting.
Journal read_journal(const std::string& path);

// What a done line notes beside the placed file.
struct DoneFlags {
  bool source_kept = false;     // a move whose source changed while it was copied; both stay
  bool times_not_kept = false;  // the destination refused the source's times
};

// Writes one journal.
class JournalWriter {
 public:
  // Creates the folder as needed and a new journal in it, locked for the life
  // of the writer; writes the header, flushes it, and only then gives the
  // journal its name, so that a journal that can be seen is always locked
  // while its run goes on. Removes the oldest journals beyond kJournalsKept.
  // Throws JournalError.
  JournalWriter(const std::string& folder, JournalHeader header);
  // Reopens a journal to go on with it (an undo that stopped part way).
  // Throws JournalBusy when another process holds it, JournalError otherwise.
  explicit JournalWriter(const std::string& path);
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  const std::string& path() const { return path_; }
  // A folder about to be made. False: it could not be written (the folder must then not be made).
  bool folder(const std::string& path);
  // An emptied source folder about to be removed. False: it could not be
  // written (the folder must then stay).
  bool pruned(const std::string& path);
  // The intent line; returns its number, or nullopt when it could not be
  // written (the transfer must then not happen). Room for the entry's later
  // lines is taken now, so that they cannot fail for want of it.
  std::optional<std::size_t> intent(EntryKind kind, const std::string& source,
                                    const std::string& target,
                                    const std::optional<std::string>& link,
                                    const FileStamp& before);
  void temporary(std::size_t number, const std::string& path);
  void copied(std::size_t number, const FileStamp& copy);
  void reserving(std::size_t number);
  void reserved(std::size_t number, const FileStamp& placeholder);
  void linked(std::size_t number, const FileStamp& placed);
  bool done(std::size_t number, const FileStamp& placed, DoneFlags flags = {});
  // target_existed: the transfer found a file of the target's name there (not
  // placed, nothing changed) rather than failing.
  bool failed(std::size_t number, const std::string& reason, bool target_existed = false);
  // The destination from here on: paths below it are the run's too.
  bool destination(const std::string& path);
  // The run copies ("copy") or moves ("move") from here on.
  bool mode(const std::string& mode);
  // The run or the undo came to its end.
  bool end();
  // A later run removed what this journal's cut-off transfers left.
  bool cleaned();
  // Every line written so far on the disk now; false when that failed.
  bool durable();
  // Flushes to the disk; true when every line written so far is there.
  bool finish();
  // Nothing was recorded beyond the header: the run changed nothing, and its journal goes.
  void discard_if_empty();
  // The first write that failed, in words; empty while none has.
  const std::string& error() const { return error_; }

 private:
  bool write_line(std::string line);
  bool reserve(std::size_t bytes);
  void map_existing(std::size_t used, std::size_t file_size);
  void release();
  std::string absolute(const std::string& path) const;

  std::string path_;
  std::string cwd_;  // with a trailing separator
  MappedFile file_;
  std::size_t file_size_ = 0, used_ = 0;
  std::size_t next_ = 1;
  bool recorded_ = false;  // a line beyond the header was written
  std::string error_;
  std::int64_t last_sync_ns_ = 0;
  bool unsynced_ = false;
  // Flushed when a line comes kSyncSeconds after the last flush (all but copy runs).
  bool periodic_sync_ = true;
};

// The journal lines of one transfer: a TransferRecorder over a writer.
class JournalTransfer : public TransferRecorder {
 public:
  JournalTransfer(JournalWriter& writer, EntryKind kind, std::string source, std::string target,
                  std::optional<std::string> link = std::nullopt);
  bool intent(const struct stat& source, const std::string* link, std::string& reason) override;
  void temporary(const std::string& path) override;
  void copied(const struct stat& copy, const ContentHash& hash) override;
  void reserving() override;
  void reserved(const struct stat& placeholder) override;
  void linked(const struct stat& placed, const ContentHash& hash) override;
  bool removing_source() override;
  // Writes the outcome; false when it could not be written.
  bool finish(const TransferResult& result);
  std::optional<std::size_t> number() const { return number_; }
  // The intent line could not be written: the transfer did not happen.
  bool refused() const { return refused_; }

 private:
  JournalWriter& writer_;
  EntryKind kind_;
  std::string source_, target_;
  std::optional<std::string> link_;
  std::optional<std::size_t> number_;
  bool refused_ = false;
};

// The folders the listed files lie in, absolute, each given once and none
// below another: what a run's header names as its sources.
std::vector<std::string> source_folders(const std::vector<std::string>& paths);

// The journal of a sorting run, told about every folder and transfer by the
// placement. A line that cannot be written refuses the step (no folder or
// transfer without its line) and ends the run after that file.
class RunJournal : public PlacementRecorder {
 public:
  // Removes first what earlier runs that were killed left half made (their
  // placeholders and temporary files, as their journals name them). Throws
  // JournalError when the journal cannot be made.
  // `duplicates`: the folder files are put aside in (aside.h), when the run
  // puts any aside.
  RunJournal(const std::string& folder, const std::string& destination,
             const SettingsValues& settings, const std::vector<std::string>& sources,
             const std::string& duplicates = {});
  bool making_folder(const std::string& path) override;
  TransferRecorder* transfer(const std::string& source, const std::string& target,
                             bool copy) override;
  bool transferred(const TransferResult& result) override;
  bool destination_changed(const std::string& path) override { return writer_.destination(path); }
  bool pruning_folder(const std::string& path) override;
  bool broken() const override { return !writer_.error().empty(); }
  const std::string& error() const { return writer_.error(); }
  const std::string& path() const { return writer_.path(); }
  // Writes the end line and flushes; the journal goes when the run changed nothing.
  bool finish();

 private:
  JournalWriter writer_;
  std::optional<JournalTransfer> current_;
  bool copy_;  // the mode the journal was last told
};

// What a transfer cut off by a kill left half made that is its own: the
// temporary files it named (unless the file they copy is gone: one may be the
// last copy) and the placeholder that still reserves the target's name.
std::vector<std::string> leftovers(const JournalEntry& entry);

// What earlier killed runs left half made (placeholders and temporary files
// their journals name) is removed, and their journals say so. A temporary
// file is kept when the file it copies is gone meanwhile (it may be the last
// copy). Journals held by another process are left alone.
void clean_after_killed_runs(const std::string& folder);

// One journal as `runs` lists it.
struct RunListing {
  std::string path, name;
  JournalHeader header;
  std::size_t done = 0, target_existed = 0, failed = 0, interrupted = 0;
  std::string undone_by;         // the undo journal that took it back; empty when none
  std::string partly_undone_by;  // an undo of it that stopped part way
  bool busy = false;             // its run or undo is still going
  bool ended = false;
  bool readable = true;
  std::string problem;  // why not readable
};

// The journals of the folder, newest first, each marked undone when an undo
// that was not itself undone names it and came to its end, partly undone
// when that undo stopped part way.
std::vector<RunListing> list_runs(const std::string& folder);

// What a plain undo takes back.
struct UndoChoice {
  enum class Kind {
    Nothing,  // no run that changed something and has not been undone
    Run,      // this run (an undo of it that stopped part way is finished)
    Busy,     // the latest run (or an undo) is still going: nothing is undone
  } kind = Kind::Nothing;
  RunListing run;        // Run and Busy: the journal
  bool resumes = false;  // Run: an undo of it stopped part way and is finished
  explicit operator bool() const { return kind == Kind::Run; }
  const RunListing* operator->() const { return &run; }
};

// The newest run (not an undo) that changed something and has not been
// undone; an undo that stopped part way counts as not done, and is finished.
// A run or an undo still going comes back as Busy (never an older run
// instead). Reads the journals' headers and, of the candidates, only their
// beginnings and ends; the counts of the listing are not filled.
UndoChoice latest_undoable(const std::string& folder);

// The newest undo journal of a run, by whether it came to its end: an undo
// that stopped part way is finished by the next undo of the run.
struct UndoesOf {
  std::string partial;   // stopped part way; empty when the newest undo ended or there is none
  std::string finished;  // came to its end; empty when the newest undo did not or there is none
};
UndoesOf undoes_of(const std::string& folder, const std::string& run_name);

}  // namespace kestrune
