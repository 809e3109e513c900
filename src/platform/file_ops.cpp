#include "platform/file_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <unordered_map>
#include <vector>

#include "platform/identity.h"
#include "platform/paths.h"

namespace kestrune {
namespace {

bool g_force_exdev = false;
bool g_no_unnamed_files = false;
bool g_force_placeholder = false;
std::function<void(std::string_view)> g_step_hook;

TransferResult fail(const std::string& what, int err) {
  return {TransferOutcome::Failed, what + ": " + std::strerror(err)};
}

TransferResult target_exists() { return {TransferOutcome::TargetExists, "target exists"}; }

bool exists_no_follow(const std::string& path) { return link_status(path).has_value(); }

// Calls a recorder that may be absent.
struct Steps {
  TransferRecorder* r;
  void temporary(const std::string& path) const {
    if (r) r->temporary(path);
  }
  void copied(const struct stat& st, const ContentHash& hash) const {
    if (r) r->copied(st, hash);
  }
  void reserving() const {
    if (r) r->reserving();
  }
  void reserved(const struct stat& st) const {
    if (r) r->reserved(st);
    test_step("reserved");
  }
  void linked(const struct stat& st, const ContentHash& hash) const {
    test_step("named");
    if (r) r->linked(st, hash);
    test_step("linked");
  }
  bool removing_source() const { return !r || r->removing_source(); }
};

// The device a path's folder lies on; 0 when it cannot be looked at.
dev_t device_of_folder(const std::string& path) {
  const std::string folder(folder_of(path));
  struct stat st {};
  return ::stat(folder.empty() ? "." : folder.c_str(), &st) == 0 ? st.st_dev : 0;
}

// Gives `from` the name `to` unless something is there already. With
// `reserve` the name is always taken by a placeholder first (see below):
// where inode numbers do not last, only a name the journal shows as ours
// proves whose file stands there after a kill.
int rename_no_replace(const std::string& from, const std::string& to, const Steps& steps,
                      bool reserve = false) {
  if (g_force_exdev) {
    errno = EXDEV;
    return -1;
  }
  if (!g_force_placeholder && !reserve) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // File systems without RENAME_NOREPLACE: link fails on an existing name.
    // Until the old name goes, both name the same file (the same inode).
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return -1;
  }
  // Nor hard links (exFAT and FAT through FUSE): the name is taken first by
  // an empty file created exclusively (failing with EEXIST when the name is
  // used), then the file is renamed over that placeholder of ours. Nothing
  // that another writer put there can be replaced. Across file systems the
  // rename would fail only after the placeholder was made.
  if (device_of_folder(from) != device_of_folder(to)) {
    errno = EXDEV;
    return -1;
  }
  // Recorded as being reserved, the name was free a moment before: an empty
  // file there after a kill is the placeholder, even when the kill came
  // before it could be recorded as made.
  if (exists_no_follow(to)) {
    errno = EEXIST;
    return -1;
  }
  steps.reserving();
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  test_step("placeholder");
  struct stat placeholder {};
  ::fstat(fd, &placeholder);
  ::close(fd);
  steps.reserved(placeholder);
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

// Copies all data of in_fd to out_fd; 0 or an errno value. With a hasher
// the bytes pass through this process (no copy in the kernel) and are hashed
// on their way.
int copy_data(int in_fd, int out_fd, off_t size, Hasher* hasher = nullptr) {
  off_t done = 0;
  bool kernel_copy = hasher == nullptr;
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
    if (hasher) hasher->update(buf.data(), static_cast<std::size_t>(n));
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

// A refusal that leaves the data whole: a destination that does not let this
// user set permission bits or times (SMB shares, FAT mounted for another
// user), or has no such thing.
bool metadata_refused(int err) {
  return err == EPERM || err == EACCES || err == ENOTSUP || err == EOPNOTSUPP || err == EINVAL ||
         err == ENOSYS;
}

// Whether files placed in this folder are told apart later by a hash of
// their contents: where the file system does not keep inode numbers. Asked
// once per folder of a run (a run's files go to a few hundred folders, one
// after the other in turn), the answers of the last few thousand kept.
bool hash_contents_in(const std::string& folder) {
  if (folder.empty()) return !inode_numbers_stable(".");  // the working folder may change
  static thread_local std::unordered_map<std::string, bool> known;
  if (const auto it = known.find(folder); it != known.end()) return it->second;
  if (known.size() >= 4096) known.clear();
  const bool hash = !inode_numbers_stable(folder);
  known.emplace(folder, hash);
  return hash;
}

// A name for a temporary file in `folder` that no other run picks.
std::string temporary_name(const std::string& folder) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = folder + std::string(kTemporaryPrefix);
  for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

// Opens a regular file to copy from; fills st.
int open_source(const std::string& source, struct stat& st, TransferResult& error) {
  // A socket cannot even be opened: say what it is rather than why the open failed.
  if (::stat(source.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    error = {TransferOutcome::Failed, "source is not a file"};
    return -1;
  }
  const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = fail("cannot open source", errno);
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = errno;
    ::close(fd);
    error = S_ISREG(st.st_mode) ? fail("cannot read source", err)
                                : TransferResult{TransferOutcome::Failed, "source is not a file"};
    return -1;
  }
  return fd;
}

// Copies the open source to the target (see copy_no_overwrite); with flush
// the data reach the disk before the copy gets the target's name, for a move
// that removes the source afterwards.
TransferResult copy_to_target(int in_fd, const struct stat& st, const std::string& target,
                              bool flush, const Steps& steps) {
  if (exists_no_follow(target)) return target_exists();
  // The data go to a file without a name in the target's folder, which gets
  // the target's name only when it is complete: a failure or a kill leaves
  // nothing behind. File systems without unnamed files get a hidden temporary
  // file there instead, named in the journal before it is made.
  const std::string folder(folder_of(target));
  std::string tmp;
  int out_fd = g_no_unnamed_files ? -1
                                  : ::open(folder.empty() ? "." : folder.c_str(),
                                           O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  for (int attempt = 0; out_fd < 0 && attempt < 100; ++attempt) {
    tmp = temporary_name(folder);
    steps.temporary(tmp);
    out_fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out_fd < 0 && errno != EEXIST) break;
  }
  if (out_fd < 0) return fail("cannot create target", errno);
  if (!tmp.empty()) test_step("temporary");
  const auto discard = [&](int err, const char* what) {
    ::close(out_fd);
    if (!tmp.empty()) ::unlink(tmp.c_str());
    return fail(what, err);
  };

  std::optional<Hasher> hasher;
  if (hash_contents_in(folder)) hasher.emplace();
  int err = copy_data(in_fd, out_fd, st.st_size, hasher ? &*hasher : nullptr);
  TransferResult done{TransferOutcome::Done, {}};
  if (hasher) done.hash = {ContentHash::Kind::Whole, hasher->digest()};
  // The copy keeps the source's permissions and times, as cp -p and mv do
  // (users sort by date, backups compare it); set before the file has its
  // name, so it is never seen new. A destination that refuses them keeps
  // the data all the same.
  if (!err) {
    (void)::fchmod(out_fd, st.st_mode & 0777);  // the permissions it can; unseen where refused
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(out_fd, times) != 0) {
      if (metadata_refused(errno)) {
        done.times_not_kept = true;
      } else {
        err = errno;
      }
    }
  }
  if (!err && flush && ::fsync(out_fd) != 0) err = errno;
  // The copy as it will be named: what a journal records of the placed file.
  if (!err && ::fstat(out_fd, &done.placed) != 0) err = errno;
  if (err) return discard(err, "copy failed");
  steps.copied(done.placed, done.hash);
  test_step("copied");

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
    rc = rename_no_replace(tmp, target, steps, hash_contents_in(folder));
    name_err = errno;
    g_force_exdev = forced;
    if (rc != 0) ::unlink(tmp.c_str());
  }
  if (rc != 0) {
    if (name_err == EEXIST) return target_exists();
    return fail("cannot name target", name_err);
  }
  steps.linked(done.placed, done.hash);
  return done;
}

// Whether the source is still the file that was looked at before it was
// copied: a program that saved it anew meanwhile made a new file (or changed
// this one), and that version must not be removed.
bool still_the_same(const std::string& source, const struct stat& copied, const std::string* link) {
  struct stat now {};
  if (link) {
    // The link itself goes; the file it points to is not touched.
    if (::lstat(source.c_str(), &now) != 0 || !S_ISLNK(now.st_mode)) return false;
    const auto text = read_link(source, static_cast<std::size_t>(now.st_size));
    return text && *text == *link;
  }
  return ::lstat(source.c_str(), &now) == 0 && now.st_ino == copied.st_ino &&
         now.st_dev == copied.st_dev && now.st_size == copied.st_size &&
         now.st_mtim.tv_sec == copied.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == copied.st_mtim.tv_nsec &&
         now.st_ctim.tv_sec == copied.st_ctim.tv_sec &&
         now.st_ctim.tv_nsec == copied.st_ctim.tv_nsec;
}

// The move by copying: the copy is complete and flushed, its name and the
// folders leading to it are on disk, and the journal holds the record,
// before the source is removed.
TransferResult copy_then_remove(const std::string& source, const std::string& target,
                                const std::string* link, const TransferOptions& options) {
  const Steps steps{options.recorder};
  // A source that cannot be removed (a read-only disk or folder) is found
  // before anything is copied.
  const std::string source_folder(folder_of(source));
  if (::access(source_folder.empty() ? "." : source_folder.c_str(), W_OK) != 0 &&
      (errno == EROFS || errno == EACCES)) {
    return fail("the source cannot be removed", errno);
  }
  struct stat st {};
  TransferResult error;
  const int in_fd = open_source(source, st, error);
  if (in_fd < 0) return error;
  TransferResult copied = copy_to_target(in_fd, st, target, /*flush=*/true, steps);
  ::close(in_fd);
  if (!copied.ok()) return copied;

  // A copy that cannot be completed as a move is taken back: the source is
  // whole where it was, and no second file stays behind.
  const auto take_back = [&](TransferResult why) {
    ::unlink(target.c_str());
    return why;
  };
  // The copy's name, and every folder made for it, must be on disk before
  // the source goes: otherwise a power cut could leave the file in neither
  // place.
  std::vector<std::string> folders{std::string(folder_of(target))};
  if (options.new_folders) {
    for (const auto& f : *options.new_folders) folders.emplace_back(folder_of(f));
  }
  for (const auto& f : folders) {
    if (const int err = sync_folder(f)) {
      return take_back(fail("cannot flush the target folder; the source stays", err));
    }
  }
  if (!steps.removing_source()) {
    return take_back(
        {TransferOutcome::Failed, "the run journal cannot be flushed; the source stays"});
  }
  test_step("source-removal");
  if (!still_the_same(source, st, link)) {
    copied.source_kept = true;
    return copied;
  }
  if (::unlink(source.c_str()) != 0) {
    return take_back(fail("the source cannot be removed", errno));
  }
  return copied;
}

}  // namespace

void force_cross_device_for_testing(bool on) { g_force_exdev = on; }
void force_named_temporary_for_testing(bool on) { g_no_unnamed_files = on; }
void force_placeholder_for_testing(bool on) { g_force_placeholder = on; }

void test_step(std::string_view step) {
  if (g_step_hook) g_step_hook(step);
}

void set_test_step_hook(std::function<void(std::string_view)> hook) {
  g_step_hook = std::move(hook);
}

int sync_folder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = ::fsync(fd) == 0 ? 0 : errno;
  if (err == EINVAL || err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS) err = 0;
  ::close(fd);
  return err;
}

int rename_or_link_no_replace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

int create_directory(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
}

bool remove_empty_directory(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

bool make_directory(const std::string& path) {
  const int err = create_directory(path);
  return err == 0 || (err == EEXIST && is_directory(path));
}

bool path_exists(const std::string& path) { return exists_no_follow(path); }

std::optional<FileIdentity> file_identity(const std::string& path) {
  const auto st = file_status(path);
  if (!st) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st->st_dev),
                      static_cast<std::uint64_t>(st->st_ino)};
}

std::optional<struct stat> file_status(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

std::optional<struct stat> link_status(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

int try_open_for_reading(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

int read_permission(const std::string& path) {
  return ::access(path.c_str(), R_OK) == 0 ? 0 : errno;
}

int write_permission(const std::string& folder) {
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int make_symbolic_link(const std::string& text, const std::string& path) {
  return ::symlink(text.c_str(), path.c_str()) == 0 ? 0 : errno;
}

std::optional<std::string> read_link(const std::string& path, std::size_t reported_size) {
  std::string text(reported_size + kLinkRoom, '\0');
  const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
  if (n < 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(n));
  return text;
}

std::string real_path(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return {};
  std::string out(real);
  std::free(real);
  return out;
}

bool is_directory(const std::string& path) {
  const auto st = file_status(path);
  return st && S_ISDIR(st->st_mode);
}

bool is_regular_file(const std::string& path) {
  const auto st = file_status(path);
  return st && S_ISREG(st->st_mode);
}

bool is_readable_file(const std::string& path) {
  return is_regular_file(path) && read_permission(path) == 0;
}

TransferResult copy_no_overwrite(const std::string& source, const std::string& target,
                                 const TransferOptions& options) {
  struct stat st {};
  TransferResult error;
  const int in_fd = open_source(source, st, error);
  if (in_fd < 0) return error;
  if (std::string reason; options.recorder && !options.recorder->intent(st, nullptr, reason)) {
    ::close(in_fd);
    return {TransferOutcome::Failed, reason};
  }
  test_step("intent");
  // No flush: the source stays, and like cp the copy leaves the writing back
  // to the system; a flush per file makes a run many times slower.
  TransferResult r = copy_to_target(in_fd, st, target, /*flush=*/false, Steps{options.recorder});
  ::close(in_fd);
  return r;
}

TransferResult move_no_overwrite(const std::string& source, const std::string& target,
                                 const TransferOptions& options) {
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
    const std::size_t reported = static_cast<std::size_t>(st.st_size);
    auto text = read_link(source, reported);
    if (!text || text->size() >= reported + kLinkRoom) {  // cut at the end of the room
      return fail("cannot read the symbolic link", !text ? errno : ENAMETOOLONG);
    }
    std::string link = std::move(*text);
    if (std::string reason; options.recorder && !options.recorder->intent(pointed, &link, reason)) {
      return {TransferOutcome::Failed, reason};
    }
    test_step("intent");
    auto moved = copy_then_remove(source, target, &link, options);
    if (moved.ok()) moved.source_link = std::move(link);
    return moved;
  }
  if (!S_ISREG(st.st_mode)) return {TransferOutcome::Failed, "source is not a file"};
  if (std::string reason; options.recorder && !options.recorder->intent(st, nullptr, reason)) {
    return {TransferOutcome::Failed, reason};
  }
  test_step("intent");
  // The rename itself refuses an existing target. The file keeps its inode,
  // size and times: the stat above describes the placed file.
  const bool hash = hash_contents_in(std::string(folder_of(target)));
  if (rename_no_replace(source, target, Steps{options.recorder}, hash) == 0) {
    TransferResult done{TransferOutcome::Done, {}};
    done.placed = st;
    if (hash) {
      done.hash = hash_file(target, ContentHash::Kind::Ends);
    }
    return done;
  }
  if (errno == EEXIST) return target_exists();
  if (errno != EXDEV) return fail("cannot move", errno);
  // Another file system: copy completely and flush, then remove the source.
  return copy_then_remove(source, target, nullptr, options);
}

bool same_contents(const std::string& a, const std::string& b) {
  const int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fa < 0) return false;
  const int fb = ::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fb < 0) {
    ::close(fa);
    return false;
  }
  struct stat sa {
  }, sb{};
  bool same = ::fstat(fa, &sa) == 0 && ::fstat(fb, &sb) == 0 && S_ISREG(sa.st_mode) &&
              S_ISREG(sb.st_mode) && sa.st_size == sb.st_size;
  std::vector<char> ba(1 << 16), bb(1 << 16);
  while (same) {
    const ssize_t na = ::read(fa, ba.data(), ba.size());
    if (na <= 0) {
      same = na == 0 && ::read(fb, bb.data(), 1) == 0;
      break;
    }
    ssize_t got = 0;
    while (got < na) {
      const ssize_t nb = ::read(fb, bb.data() + got, static_cast<std::size_t>(na - got));
      if (nb <= 0) break;
      got += nb;
    }
    same = got == na && std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(na)) == 0;
  }
  ::close(fa);
  ::close(fb);
  return same;
}

}  // namespace kestrune
