#pragma once
// Folder creation and the two transfers of the placement, which never replace
// an existing file and never leave a file in neither place.

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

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
  bool ok() const { return outcome == TransferOutcome::Done; }
};

// Creates one folder level; whether it worked shows in what is done in it.
void create_directory(const std::string& path);
// Creates one folder level; true when it was made or already is a folder.
bool make_directory(const std::string& path);
bool is_directory(const std::string& path);
// True when something (a symbolic link included, even one to nothing) has this name.
bool path_exists(const std::string& path);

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

// Told by a transfer, after it has looked at the source and before it
// changes anything, what it found: the source's stat (of the file a symbolic
// link points to) and a link's text (nullptr for a file). False stops the
// transfer: it fails with `reason` and nothing is changed. A journal writes
// its intent line here, from what the transfer knows anyway.
using BeforeTransfer =
    std::function<bool(const struct stat& source, const std::string* link, std::string& reason)>;

// Copies source to target. The data go to an unnamed file in the target's
// folder (a hidden temporary file where the file system has no unnamed files)
// and only then get the target's name, without replacing a file that is
// there; on any failure nothing is left and the source is untouched, so no
// partial target ever exists under the target's name. Like
// cp, the copy is not flushed to the disk one file at a time (the source
// stays where it was).
TransferResult copy_no_overwrite(const std::string& source, const std::string& target,
                                 const BeforeTransfer& before = {});

// Copies and cross-device moves keep the source's permissions and its access
// and modification times.

// Moves source to target without replacing an existing target: a rename on
// the same file system; across file systems a copy as above, then the source
// is removed only after the copy is complete and flushed. A symbolic link is
// placed as such a copy of the file it points to, and then the link (never
// that file) is removed. FIFOs, sockets and devices are refused.
TransferResult move_no_overwrite(const std::string& source, const std::string& target,
                                 const BeforeTransfer& before = {});

// For tests: makes the next renames report EXDEV, as across file systems.
void force_cross_device_for_testing(bool on);
// For tests: copies use a named temporary file, as on file systems without
// unnamed files.
void force_named_temporary_for_testing(bool on);

}  // namespace kestrune
