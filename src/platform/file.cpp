#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kestrune {

ReadOnlyFile::~ReadOnlyFile() { close(); }

bool ReadOnlyFile::open(const std::string& path) {
  close();
  // O_NONBLOCK keeps a FIFO listed by mistake from blocking the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  size_ = st.st_size;
  return true;
}

void ReadOnlyFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

std::size_t ReadOnlyFile::read_at(std::int64_t offset, void* buf, std::size_t n) const {
  if (fd_ < 0 || offset < 0) return 0;
  auto* out = static_cast<unsigned char*>(buf);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return done;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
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
