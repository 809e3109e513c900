/*
 * Opens regular files and takes flock locks on them without waiting; a FileLock owns its
 * descriptor, and closing that descriptor is what gives the lock back.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kestrune {

int open_regular_file(const std::string& path, bool write) {
  const int fd = ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after close, which may change errno; read_regular_file returns this value to its caller.
    errno = EINVAL;
    return -1;
  }
  return fd;
}

LockState lock_state(const std::string& path) {
  const int fd = open_regular_file(path);
  if (fd < 0) return LockState::Missing;
  // A shared request is refused only while an exclusive lock is held. Failures other than
  // EWOULDBLOCK count as Free.
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held ? LockState::Held : LockState::Free;
}

FileLock::~FileLock() { release(); }

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

LockState FileLock::acquire(const std::string& path) {
  // The old lock goes first, so a failed call leaves the object holding none.
  release();
  const int fd = open_regular_file(path);
  if (fd < 0) return LockState::Missing;
  if (!acquire_on(fd)) {
    ::close(fd);
    return LockState::Held;
  }
  fd_ = fd;
  return LockState::Free;
}

bool FileLock::acquire_on(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

void FileLock::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace kestrune
