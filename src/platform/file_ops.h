#pragma once
// Folder creation and the two transfers of the placement, which never replace
// an existing file and never leave a file in neither place. Each step of a
// transfer that changes the disk is told to a recorder (the run's journal)
// before it happens or right after, so that a transfer cut off at any moment
// can be resolved from proof.

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/hash.h"

namespace kestrune {

enum class TransferOutcome {
  Done,          // the file is at the target
  TargetExists,  // a file of that name was there already; nothing changed
  Failed,        // nothing changed (see message)
};

struct TransferResult {
  TransferResult() = default;
  TransferResult(TransferOutcome o, std::string why) : outcome(o), message(std::move(why)) {}
  TransferOutcome outcome = TransferOutcome::Failed;
  std::string message;  // why, when not Done
  // When Done: the placed file as the transfer saw it (its own stat, not a
  // second look at the disk): size, modification time, inode and device.
  struct stat placed {};
  // When Done and the source was a symbolic link placed as a copy: the link's text.
  std::optional<std::string> source_link;
  // When Done by a move that copied: the source changed while it was copied,
  // so it was not removed; both files stay.
  bool source_kept = false;
  // When Done: the destination refused the source's permission bits or times
  // (a share or a FAT mount of another user); the data are whole.
  bool times_not_kept = false;
  // When Done where inode numbers do not last (FAT, exFAT, NTFS, FUSE, SMB):
  // what tells the placed file apart later, as the inode number does
  // elsewhere. A copy hashes every byte as it passes; a rename in place the
  // file's ends.
  ContentHash hash;
  bool ok() const { return outcome == TransferOutcome::Done; }
};

// Told by a transfer about every step that changes the disk. The steps of one
// transfer come in this order, each only where that transfer takes it:
// intent, temporary (named temporary file about to be made), copied (the copy
// is whole in its temporary or unnamed file, before it gets the target's
// name), reserving and reserved (the target's name taken by an empty file of
// ours, where the file system can neither rename without replacing nor link),
// linked (the copy has the target's name), removing_source (a move by copying
// is about to remove its source). A rename records nothing after its intent:
// the outcome that follows it says what it did.
class TransferRecorder {
 public:
  virtual ~TransferRecorder() = default;
  // After the transfer looked at the source and before anything changes:
  // the source's stat (of the file a symbolic link points to) and a link's
  // text (nullptr for a file). False stops the transfer: it fails with
  // `reason` and nothing is changed.
  virtual bool intent(const struct stat& source, const std::string* link, std::string& reason) = 0;
  virtual void temporary(const std::string& path) = 0;
  virtual void copied(const struct stat& copy, const ContentHash& hash) = 0;
  virtual void reserving() = 0;
  virtual void reserved(const struct stat& placeholder) = 0;
  virtual void linked(const struct stat& placed, const ContentHash& hash) = 0;
  // The record of the move must be on the disk before its source goes.
  // False: the source stays and the move takes its copy back.
  virtual bool removing_source() = 0;
};

struct TransferOptions {
  TransferRecorder* recorder = nullptr;
  // Folders made for this transfer, outermost first: a move flushes them
  // before it removes its source, so that a power cut cannot lose the folder
  // entry that leads to the file.
  const std::vector<std::string>* new_folders = nullptr;
};

// How the names of a copy's temporary files begin (on file systems without
// unnamed files): hidden, and short enough with their random part (13
// characters in all) for one long-name entry on FAT, whose FUSE driver
// damages other files when a longer name is renamed over a placeholder.
inline constexpr std::string_view kTemporaryPrefix = ".kst-";

// Creates one folder level: 0 when it was made, else the error number
// (EEXIST: something has that name already).
int create_directory(const std::string& path);
// Removes a folder if it is empty; true when it went.
bool remove_empty_directory(const std::string& path);
// Creates one folder level; true when it was made or already is a folder.
bool make_directory(const std::string& path);
bool is_directory(const std::string& path);
// True when something (a symbolic link included, even one to nothing) has this name.
bool path_exists(const std::string& path);
// A regular file (or a link to one).
bool is_regular_file(const std::string& path);
// A regular file (or a link to one) that this process may read.
bool is_readable_file(const std::string& path);

// Flushes a folder's entries (the folder "" is the current one), so that a
// name given in it survives a power cut: 0 or the error number. A file
// system that cannot flush a folder (it refuses the call itself) is taken as
// it is.
int sync_folder(const std::string& folder);
// Gives `from` the name `to` unless something has that name (EEXIST): a
// rename that never replaces, or where the file system cannot rename so, a
// hard link and then the old name's removal. 0 or the error number of the
// step that failed. Unlike a transfer, no placeholder is tried where hard
// links are missing too.
int rename_or_link_no_replace(const std::string& from, const std::string& to);

// The status of the file a path names, symbolic links followed (stat);
// nullopt when it cannot be looked at, errno telling why.
std::optional<struct stat> file_status(const std::string& path);
// The status of the name itself, a symbolic link not followed (lstat).
std::optional<struct stat> link_status(const std::string& path);
// Opens the file for reading, never blocking (a FIFO is not waited on), and
// closes it again: 0 when it could be opened, else the error number.
int try_open_for_reading(const std::string& path);
// 0 when this process may read the file, else the error number.
int read_permission(const std::string& path);
// 0 when the user this process acts as (its effective ids) may make and
// remove names in the folder, else the error number: root too is refused by
// a read-only mount or an immutable folder.
int write_permission(const std::string& folder);
// Removes a name (a symbolic link itself, never what it points to): 0 when
// it went, else the error number.
int remove_file(const std::string& path);
// Makes a symbolic link at `path` holding `text`: 0 or the error number
// (EEXIST: something has that name already).
int make_symbolic_link(const std::string& text, const std::string& path);
// The text of a symbolic link, read with room for `reported_size` bytes and
// kLinkRoom more (some file systems report a link's size as 0); nullopt when
// it cannot be read, errno telling why. A text that fills all that room comes
// back cut at its end.
inline constexpr std::size_t kLinkRoom = 4096;
std::optional<std::string> read_link(const std::string& path, std::size_t reported_size);
// The path with every symbolic link resolved and made absolute; empty when
// it cannot be.
std::string real_path(const std::string& path);

// Which file a path names: its device and inode. Two spellings of one path
// ("a/b", "a/./b", "a//b"), or a symbolic link and its file, give the same.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
// The file the path names at this moment, symbolic links followed; nullopt
// when nothing can be found there.
std::optional<FileIdentity> file_identity(const std::string& path);

// Copies source to target. The data go to an unnamed file in the target's
// folder (a hidden temporary file where the file system has no unnamed files)
// and only then get the target's name, without replacing a file that is
// there; on any failure nothing is left and the source is untouched, so no
// partial target ever exists under the target's name. Like cp, the copy is
// not flushed to the disk one file at a time (the source stays where it was).
// The copy keeps the source's permissions and times where the destination
// allows it.
TransferResult copy_no_overwrite(const std::string& source, const std::string& target,
                                 const TransferOptions& options = {});

// Moves source to target without replacing an existing target: a rename on
// the same file system; across file systems a copy as above, flushed, and
// the source is removed only when it is still the file that was copied
// (otherwise both stay). A move that cannot remove its source takes its copy
// back and fails. A symbolic link is placed as such a copy of the file it
// points to, and then the link (never that file) is removed. FIFOs, sockets
// and devices are refused.
TransferResult move_no_overwrite(const std::string& source, const std::string& target,
                                 const TransferOptions& options = {});

// Whether two names hold the same bytes (following links): sizes first, then
// the contents. False when either cannot be read.
bool same_contents(const std::string& a, const std::string& b);

// For tests: makes the next renames report EXDEV, as across file systems.
void force_cross_device_for_testing(bool on);
// For tests: copies use a named temporary file, as on file systems without
// unnamed files.
void force_named_temporary_for_testing(bool on);
// For tests: renames behave as on file systems that can neither rename
// without replacing nor link (the target's name is reserved by a placeholder).
void force_placeholder_for_testing(bool on);

// A seam for tests that must stop a process at a given step: every step of a
// transfer, of the placement and of an undo passes its name here ("intent",
// "temporary", "copied", "placeholder" (made, not yet recorded), "reserved",
// "named" (the copy has the target's name,
// not yet recorded), "linked", "source-removal", "folder", "remove", "done").
// Without a hook set this costs one branch.
void test_step(std::string_view step);
void set_test_step_hook(std::function<void(std::string_view)> hook);

}  // namespace kestrune
