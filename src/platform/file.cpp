/*
 * Serves reads at explicit offsets from regular files and keeps the first and last 8 KiB of a file
 * in memory once a read falls inside them. A ReadOnlyFile is a handle on an OpenFile, which holds
 * the descriptor and both blocks. While a SharedFileScope is active, the thread's list owns the
 * OpenFile objects and handles borrow them; otherwise each handle owns its own. The free functions
 * that take a path open the file themselves and use neither the blocks nor the list.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/file_lock.h"

namespace kestrune {

namespace detail {

// The readers look at the first and the last few kilobytes of a file in many
// small reads (tag headers, frames, object headers, the last Ogg pages); each
// of these two blocks is read once, on the first read that lies inside it.
constexpr std::size_t kCachedBlock = 8 * 1024;

struct Block {
  bool loaded = false;
  bool failed = false;
  std::int64_t start = 0;
  std::size_t length = 0;
  std::unique_ptr<std::uint8_t[]> bytes;  // not zeroed first: every byte is read into
};

// The blocks are filled on demand without a lock, so one OpenFile must stay with one thread; the
// thread_local list keeps to that.
struct OpenFile {
  std::string path;
  int fd = -1;
  std::int64_t size = 0;
  Block head, tail;

  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }

  // pread may return less than asked, so this loops until n bytes, the end of the file or an
  // error. An error gives the bytes read before it, which looks the same to the caller as a short
  // file.
  std::size_t pread_all(std::int64_t offset, void* buf, std::size_t n) const {
    auto* out = static_cast<unsigned char*>(buf);
    std::size_t done = 0;
    while (done < n) {
      const ssize_t got = ::pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
      if (got < 0) {
        if (errno == EINTR) continue;
        return done;
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

  // The block when [offset, offset + n) lies inside its span of the file.
  const Block* cached(Block& block, std::int64_t start, std::int64_t offset, std::size_t n) {
    const auto span = static_cast<std::int64_t>(std::min<std::int64_t>(size - start, kCachedBlock));
    if (offset < start || offset > start + span) return nullptr;
    // Compared with the room left rather than as offset + n, which could overflow. In a file of
    // 10000 bytes the head covers 0 to 8191 and the tail 1808 to 9999: 100 bytes at 8150 miss the
    // head but fit the tail, while 100 bytes at 9950 fit neither and are read directly, giving 50.
    if (n > static_cast<std::uint64_t>(start + span - offset)) return nullptr;
    if (!block.loaded && !block.failed) {
      block.length = static_cast<std::size_t>(span);
      block.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(block.length);
      block.start = start;
      // A short block (the file shrank, or an error) is not trusted.
      block.loaded = pread_all(start, block.bytes.get(), block.length) == block.length;
      // A failed block is not tried again; later reads in its span go straight to the file.
      block.failed = !block.loaded;
    }
    return block.loaded ? &block : nullptr;
  }

  std::size_t read_at(std::int64_t offset, void* buf, std::size_t n) {
    // An empty read may come with no buffer at all (an empty vector's data()).
    if (offset < 0 || n == 0) return 0;
    const Block* b = cached(head, 0, offset, n);
    if (!b) b = cached(tail, std::max<std::int64_t>(0, size - kCachedBlock), offset, n);
    if (!b) return pread_all(offset, buf, n);
    std::memcpy(buf, b->bytes.get() + (offset - b->start), n);
    return n;
  }
};

}  // namespace detail

namespace {

// The files opened under the current scope; null when none is active.
thread_local std::vector<std::unique_ptr<detail::OpenFile>>* t_shared = nullptr;

std::unique_ptr<detail::OpenFile> open_file(const std::string& path) {
  // O_NONBLOCK keeps a FIFO listed by mistake from blocking the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st {};
  // The check is made on the open descriptor, not the path, so it concerns the very file that will
  // be read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  auto f = std::make_unique<detail::OpenFile>();
  f->path = path;
  f->fd = fd;
  f->size = st.st_size;
  return f;
}

}  // namespace

SharedFileScope::SharedFileScope() {
  // An inner scope leaves active_ false, so its destructor does not free the outer scope's list.
  if (t_shared) return;
  t_shared = new std::vector<std::unique_ptr<detail::OpenFile>>();
  active_ = true;
}

SharedFileScope::~SharedFileScope() {
  if (!active_) return;
  // Closes every file of the scope. A ReadOnlyFile opened under it must not be read afterwards, as
  // its file_ pointed into this list.
  delete t_shared;
  t_shared = nullptr;
}

int read_regular_file(const std::string& path, std::string& out) {
  const int fd = open_regular_file(path);
  if (fd < 0) return errno;
  char buf[1 << 16];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first because close may change errno. What was read before the error stays in out.
      const int err = errno;
      ::close(fd);
      return err;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return 0;
}

std::optional<std::string> read_file_start(const std::string& path, std::size_t n) {
  const int fd = open_regular_file(path);
  if (fd < 0) return std::nullopt;
  std::string head(n, '\0');
  const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
  ::close(fd);
  // A read error gives an empty string, not nullopt, which is kept for a failed open.
  head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return head;
}

std::optional<std::string> read_file_end(const std::string& path, std::size_t n) {
  const int fd = open_regular_file(path);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::string tail;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    const off_t size = st.st_size;
    // With n = 128, a file of 1000 bytes is read from 872 on; one of 100 bytes is read whole from
    // 0.
    const off_t from = size > static_cast<off_t>(n) ? size - static_cast<off_t>(n) : 0;
    tail.resize(static_cast<std::size_t>(size - from));
    const ssize_t got = ::pread(fd, tail.data(), tail.size(), from);
    tail.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  ::close(fd);
  return tail;
}

void advise_ends(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    constexpr auto block = static_cast<off_t>(detail::kCachedBlock);
    ::posix_fadvise(fd, 0, block, POSIX_FADV_WILLNEED);
    // A file of at most one block is already covered by the request above.
    if (st.st_size > block) ::posix_fadvise(fd, st.st_size - block, block, POSIX_FADV_WILLNEED);
  }
  ::close(fd);
}

// The count runs for the life of the thread, so only the difference between two calls tells about
// the work between them. A failed query gives 0.
long voluntary_waits() {
  struct rusage use {};
  return ::getrusage(RUSAGE_THREAD, &use) == 0 ? use.ru_nvcsw : 0;
}

ReadOnlyFile::~ReadOnlyFile() { close(); }

bool ReadOnlyFile::open(const std::string& path) {
  close();
  if (t_shared) {
    for (const auto& f : *t_shared) {
      // Paths are compared as text: another spelling of the same file gets its own descriptor and
      // blocks.
      if (f->path == path) {
        file_ = f.get();
        return true;
      }
    }
    auto f = open_file(path);
    if (!f) return false;
    file_ = f.get();
    // Moving the pointer leaves the OpenFile where it is, so file_ stays valid here and when the
    // list grows.
    t_shared->push_back(std::move(f));
    return true;
  }
  file_ = open_file(path).release();
  owned_ = file_ != nullptr;
  return owned_;
}

void ReadOnlyFile::close() {
  // A borrowed file is only let go; it stays open in the list for the next reader of that path.
  if (owned_) delete file_;
  file_ = nullptr;
  owned_ = false;
}

// The size was taken at opening and does not follow later changes of the file.
std::int64_t ReadOnlyFile::size() const { return file_ ? file_->size : 0; }

std::size_t ReadOnlyFile::read_at(std::int64_t offset, void* buf, std::size_t n) const {
  if (!file_) return 0;
  return file_->read_at(offset, buf, n);
}

std::size_t ReadOnlyFile::read_at_uncached(std::int64_t offset, void* buf, std::size_t n) const {
  if (!file_ || offset < 0 || n == 0) return 0;
  return file_->pread_all(offset, buf, n);
}

bool ReadOnlyFile::read_exact(std::int64_t offset, void* buf, std::size_t n) const {
  return read_at(offset, buf, n) == n;
}

std::vector<std::uint8_t> ReadOnlyFile::read_block(std::int64_t offset, std::size_t n) const {
  std::vector<std::uint8_t> block(n);
  block.resize(read_at(offset, block.data(), n));
  return block;
}

}  // namespace kestrune
