#include "platform/file_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/paths.h"

namespace kestrune {
namespace {

bool g_force_exdev = false;
bool g_no_unnamed_files = false;

TransferResult fail(const std::string& what, int err) {
  return {TransferOutcome::Failed, what + ": " + std::strerror(err)};
}

TransferResult target_exists() { return {TransferOutcome::TargetExists, "target exists"}; }

bool exists_no_follow(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Gives `from` the name `to` unless something is there already.
int rename_no_replace(const std::string& from, const std::string& to) {
  if (g_force_exdev) {
    errno = EXDEV;
    return -1;
  }
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // File systems without RENAME_NOREPLACE: link fails on an existing name.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return -1;
  // Nor hard links (exFAT and FAT through FUSE): the name is taken first by
  // an empty file created exclusively (failing with EEXIST when the name is
  // used), then the file is renamed over that placeholder of ours. Nothing
  // that another writer put there can be replaced.
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  ::close(fd);
  if (::rename(from.c_str(), to.c_str()) == 0) return 0;
  const int err = errno;
  ::unlink(to.c_str());
  errno = err;
  return -1;
}

// Gives an unnamed file (opened with O_TMPFILE) the name `to`; fails with
// EEXIST when something has that name already.
int link_unnamed(int fd, const std::string& to) {
  if (::linkat(fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno == EEXIST) return -1;
  // Without the capability AT_EMPTY_PATH needs, the same file is reached
  // through its /proc entry.
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW);
}

// Copies all data of in_fd to out_fd; 0 or an errno value.
int copy_data(int in_fd, int out_fd, off_t size) {
  off_t done = 0;
  bool kernel_copy = true;
  std::vector<char> buf;
  while (true) {
    if (kernel_copy) {
      const ssize_t n =
          ::copy_file_range(in_fd, nullptr, out_fd, nullptr, static_cast<size_t>(1) << 30, 0);
      if (n > 0) {
        done += n;
        continue;
      }
      if (n == 0) {
        // copy_file_range reports 0 on some pseudo file systems before the end.
        if (done >= size) return 0;
        kernel_copy = false;
        if (::lseek(in_fd, done, SEEK_SET) < 0 || ::lseek(out_fd, done, SEEK_SET) < 0) return errno;
        continue;
      }
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) return errno;
      kernel_copy = false;
      if (::lseek(in_fd, done, SEEK_SET) < 0 || ::lseek(out_fd, done, SEEK_SET) < 0) return errno;
    }
    if (buf.empty()) buf.resize(1 << 20);
    const ssize_t n = ::read(in_fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    for (ssize_t off = 0; off < n;) {
      const ssize_t w = ::write(out_fd, buf.data() + off, static_cast<size_t>(n - off));
      if (w < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      off += w;
    }
    done += n;
  }
}

// Flushes a folder's entries, so a name given in it survives a power cut.
int sync_folder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

}  // namespace

void force_cross_device_for_testing(bool on) { g_force_exdev = on; }
void force_named_temporary_for_testing(bool on) { g_no_unnamed_files = on; }

void create_directory(const std::string& path) { ::mkdir(path.c_str(), 0777); }

bool make_directory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  return errno == EEXIST && is_directory(path);
}

bool path_exists(const std::string& path) { return exists_no_follow(path); }

std::optional<FileIdentity> file_identity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The copy of both transfers; with flush the data reach the disk before the
// copy gets the target's name, for a move that removes the source afterwards.
static TransferResult copy_file(const std::string& source, const std::string& target, bool flush,
                                const BeforeTransfer& before = {}) {
  struct stat st {};
  // A socket cannot even be opened: say what it is rather than why the open failed.
  if (::stat(source.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return {TransferOutcome::Failed, "source is not a file"};
  }
  const int in_fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in_fd < 0) return fail("cannot open source", errno);
  if (::fstat(in_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = errno;
    ::close(in_fd);
    return S_ISREG(st.st_mode) ? fail("cannot read source", err)
                               : TransferResult{TransferOutcome::Failed, "source is not a file"};
  }
  if (std::string reason; before && !before(st, nullptr, reason)) {
    ::close(in_fd);
    return {TransferOutcome::Failed, reason};
  }
  if (exists_no_follow(target)) {
    ::close(in_fd);
    return target_exists();
  }
  // The data go to a file without a name in the target's folder, which gets
  // the target's name only when it is complete: a failure or a kill leaves
  // nothing behind. File systems without unnamed files get a hidden temporary
  // file there instead, renamed at the end.
  const std::string folder(folder_of(target));
  std::string tmp;
  int out_fd = g_no_unnamed_files ? -1
                                  : ::open(folder.empty() ? "." : folder.c_str(),
                                           O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (out_fd < 0) {
    tmp = folder + ".kestrune-XXXXXX";
    out_fd = ::mkstemp(tmp.data());
  }
  if (out_fd < 0) {
    const int err = errno;
    ::close(in_fd);
    return fail("cannot create target", err);
  }
  int err = copy_data(in_fd, out_fd, st.st_size);
  (void)::fchmod(out_fd, st.st_mode & 0777);  // the copy keeps the permissions it can
  // And the source's times, as cp -p and mv do (users sort by date, backups
  // compare it); set before the file has its name, so it is never seen new.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (!err && ::futimens(out_fd, times) != 0) err = errno;
  if (!err && flush && ::fsync(out_fd) != 0) err = errno;
  // The copy as it will be named: what a journal records of the placed file.
  struct stat placed {};
  if (!err && ::fstat(out_fd, &placed) != 0) err = errno;
  ::close(in_fd);
  if (err) {
    ::close(out_fd);
    if (!tmp.empty()) ::unlink(tmp.c_str());
    return fail("copy failed", err);
  }

  int rc, name_err;
  if (tmp.empty()) {
    // linkat never replaces an existing name.
    rc = link_unnamed(out_fd, target);
    name_err = errno;
    if (::close(out_fd) != 0 && rc == 0) {
      name_err = errno;
      ::unlink(target.c_str());
      return fail("copy failed", name_err);
    }
  } else {
    if (::close(out_fd) != 0) {
      name_err = errno;
      ::unlink(tmp.c_str());
      return fail("copy failed", name_err);
    }
    // The rename must not be redirected to EXDEV by the test switch: the
    // temporary file lies in the target's folder.
    const bool forced = g_force_exdev;
    g_force_exdev = false;
    rc = rename_no_replace(tmp, target);
    name_err = errno;
    g_force_exdev = forced;
    if (rc != 0) ::unlink(tmp.c_str());
  }
  if (rc != 0) {
    if (name_err == EEXIST) return target_exists();
    return fail("cannot name target", name_err);
  }
  TransferResult done{TransferOutcome::Done, {}};
  done.placed = placed;
  return done;
}

TransferResult copy_no_overwrite(const std::string& source, const std::string& target,
                                 const BeforeTransfer& before) {
  // No flush: the source stays, and like cp the copy leaves the writing back
  // to the system; a flush per file makes a run many times slower.
  return copy_file(source, target, false, before);
}

// The move by copying: the copy is complete and flushed, and its name is on
// disk, before the source is removed.
static TransferResult copy_then_remove(const std::string& source, const std::string& target) {
  auto copied = copy_file(source, target, true);
  if (!copied.ok()) return copied;
  // The copy's name must be on disk before the source goes: otherwise a power
  // cut could leave the file in neither place.
  if (const int err = sync_folder(std::string(folder_of(target)))) {
    return fail("copied, but cannot flush the target folder; the source stays", err);
  }
  if (::unlink(source.c_str()) != 0) {
    return fail("copied, but cannot remove the source", errno);
  }
  return copied;
}

TransferResult move_no_overwrite(const std::string& source, const std::string& target,
                                 const BeforeTransfer& before) {
  struct stat st {};
  if (::lstat(source.c_str(), &st) != 0) return fail("cannot find source", errno);
  if (S_ISDIR(st.st_mode)) return {TransferOutcome::Failed, "source is a folder"};
  if (S_ISLNK(st.st_mode)) {
    // Renamed, a relative link would dangle in the tree while the music stayed
    // where it was: the file it points to is copied, then only the link goes.
    struct stat pointed {};
    if (::stat(source.c_str(), &pointed) != 0) {
      return fail("source is a symbolic link to nothing", errno);
    }
    std::string link(static_cast<std::size_t>(st.st_size) + 4096, '\0');  // some report 0
    const ssize_t n = ::readlink(source.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<std::size_t>(n) >= link.size()) {
      return fail("cannot read the symbolic link", n < 0 ? errno : ENAMETOOLONG);
    }
    link.resize(static_cast<std::size_t>(n));
    if (std::string reason; before && !before(pointed, &link, reason)) {
      return {TransferOutcome::Failed, reason};
    }
    auto moved = copy_then_remove(source, target);
    if (moved.ok()) moved.source_link = std::move(link);
    return moved;
  }
  if (!S_ISREG(st.st_mode)) return {TransferOutcome::Failed, "source is not a file"};
  if (std::string reason; before && !before(st, nullptr, reason)) {
    return {TransferOutcome::Failed, reason};
  }
  // The rename itself refuses an existing target. The file keeps its inode,
  // size and times: the stat above describes the placed file.
  if (rename_no_replace(source, target) == 0) {
    TransferResult done{TransferOutcome::Done, {}};
    done.placed = st;
    return done;
  }
  if (errno == EEXIST) return target_exists();
  if (errno != EXDEV) return fail("cannot move", errno);
  // Another file system: copy completely and flush, then remove the source.
  return copy_then_remove(source, target);
}

}  // namespace kestrune
