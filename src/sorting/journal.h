#pragma once
// The journal of a run that changes the disk: one file per run in the user's
// state folder, JSON lines. A header line, then for every transfer an intent
// line written before it happens and a line after it (done, with the placed
// file's size, modification time, inode and device; or failed). The file is
// mapped shared into memory, its blocks allocated ahead: a line copied into
// it is in the kernel's page cache at once, without a system call, so a run
// killed at any moment leaves a journal naming every file it touched. The
// file is flushed to the disk (fdatasync) when a line comes kSyncSeconds or
// more after the last flush, and at the end of the run.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "sorting/placement.h"
#include "sorting/sorting_run.h"

namespace kestrune {

// How many journals are kept; the oldest beyond go when a new one is made.
inline constexpr std::size_t kJournalsKept = 50;
// The longest time a written line waits for its flush to the disk.
inline constexpr double kSyncSeconds = 2.0;

// $XDG_STATE_HOME/kestrune/runs, default ~/.local/state/kestrune/runs (not created).
std::string default_runs_folder();

class JournalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What one journal line records of a file: enough to tell it is still the
// same file (inode and device, size, modification time).
struct FileStamp {
  bool known = false;
  std::uint64_t size = 0, inode = 0, device = 0;
  std::int64_t mtime_sec = 0, mtime_nsec = 0;
  static FileStamp of(const struct stat& st);
  bool same_file(const FileStamp& other) const;            // inode, device, size and time
  bool same_contents_stamp(const FileStamp& other) const;  // size and time (a copy keeps them)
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
  EntryKind kind = EntryKind::Copy;
  std::string source, target;
  std::optional<std::string> link;
  FileStamp before;  // the source (the file a link points to) just before the transfer
  std::vector<std::string> folders;  // created for this transfer, in order
  enum class State { Intended, Done, Failed } state = State::Intended;
  FileStamp placed;    // Done: the result
  std::string reason;  // Failed: why
  bool target_existed = false;  // Failed: a file of the target's name was there
};

struct JournalHeader {
  std::string time;  // UTC, ISO 8601
  std::string mode;  // "copy", "move" or "undo"
  std::string destination;
  std::optional<SettingsValues> settings;
  std::string undoes;  // an undo: the file name of the journal it undid
};

struct Journal {
  std::string path;
  JournalHeader header;
  std::vector<JournalEntry> entries;  // in the order of their intent lines
  std::size_t unreadable_lines = 0;   // a line cut by a power cut, say
};

// Reads a journal; throws JournalError when it cannot be read or has no header.
Journal read_journal(const std::string& path);

// Writes one journal.
class JournalWriter {
 public:
  // Creates the folder as needed and a new journal in it, writes the header
  // and removes the oldest journals beyond kJournalsKept. Throws JournalError.
  JournalWriter(const std::string& folder, JournalHeader header);
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  const std::string& path() const { return path_; }
  // The intent line; returns its number, or nullopt when it could not be
  // written (the transfer must then not happen).
  std::optional<std::size_t> intent(EntryKind kind, const std::string& source,
                                    const std::string& target,
                                    const std::optional<std::string>& link, const FileStamp& before,
                                    const std::vector<std::string>& folders);
  bool done(std::size_t number, const std::string& source, const std::string& target,
            const FileStamp& placed);
  // target_existed: the transfer found a file of the target's name there (not
  // placed, nothing changed) rather than failing.
  bool failed(std::size_t number, const std::string& reason, bool target_existed = false);
  // Flushes to the disk; true when every line written so far is there.
  bool finish();
  // No transfer was recorded: the run changed nothing, and its journal goes.
  void discard_if_empty();
  // The first write that failed, in words; empty while none has.
  const std::string& error() const { return error_; }

 private:
  bool write_line(const std::string& line);
  // Room for `bytes` more in the mapped file.
  bool reserve(std::size_t bytes);
  void release();
  // Journals hold absolute paths: an undo may run from another folder.
  std::string absolute(const std::string& path) const;

  std::string path_;
  std::string cwd_;  // with a trailing separator
  int fd_ = -1;
  char* map_ = nullptr;  // the file, mapped shared
  std::size_t map_size_ = 0, file_size_ = 0, used_ = 0;
  std::size_t next_ = 1;
  std::string error_;
  std::int64_t last_sync_ns_ = 0;
  bool unsynced_ = false;
};

// The journal of a sorting run, told about every transfer by the placement.
// A line that cannot be written refuses the transfer (no transfer without
// its intent line) and ends the run after that file.
class RunJournal : public TransferObserver {
 public:
  // Throws JournalError when the journal cannot be made.
  RunJournal(const std::string& folder, const std::string& destination,
             const SettingsValues& settings);
  bool before_transfer(const std::string& source, const std::string& target, bool copy,
                       const std::vector<std::string>& created_folders,
                       const struct stat& source_stat, const std::string* link,
                       std::string& reason) override;
  void after_transfer(const std::string& source, const std::string& target, bool copy,
                      const TransferResult& result) override;
  bool broken() const { return !writer_.error().empty(); }
  const std::string& error() const { return writer_.error(); }
  const std::string& path() const { return writer_.path(); }
  bool finish() { return writer_.finish(); }
  void discard_if_empty() { writer_.discard_if_empty(); }

 private:
  JournalWriter writer_;
  std::optional<std::size_t> current_;
};

// The sorting run with a journal: ends after the current file when a
// journal line could not be written, and flushes the journal at the end.
// Without one (null: the user chose to go ahead when it could not be made)
// it is the plain run, which cannot be undone.
void RunSortingJournaled(SortingHost& host, Tmusicinfo& music_info, const std::string& destination,
                         const SettingsValues& settings, RunJournal* journal);

// One journal as `runs` lists it.
struct RunListing {
  std::string path, name;
  JournalHeader header;
  std::size_t done = 0, target_existed = 0, failed = 0, interrupted = 0;
  std::string undone_by;  // the name of the undo journal that took it back; empty when none
  bool readable = true;
};

// The journals of the folder, newest first, each marked undone when an undo
// that was not itself undone names it.
std::vector<RunListing> list_runs(const std::string& folder);

// The newest run (not an undo) that changed something and has not been
// undone. Reads the journals' headers, and of the candidates only as far as
// their first finished transfer; the counts of the listing are not filled.
std::optional<RunListing> latest_undoable(const std::string& folder);

}  // namespace kestrune
