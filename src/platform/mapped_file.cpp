/*
 * Holds one file descriptor and at most one shared mapping of that file, and hands their failures
 * back as error numbers. A file is first created or opened; growing it then means allocate,
 * followed by map, and optionally prefault for the new pages. The descriptor, address and length
 * change together with these calls, and close resets all three.
 */
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/file_lock.h"

namespace kestrune {

int MappedFile::create(const std::string& path) {
  close();
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  return fd_ < 0 ? errno : 0;
}

int MappedFile::open(const std::string& path) {
  close();
  fd_ = open_regular_file(path, /*write=*/true);
  return fd_ < 0 ? errno : 0;
}

bool MappedFile::lock() { return FileLock::acquire_on(fd_); }

int MappedFile::truncate(std::size_t size) {
  return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 ? 0 : errno;
}

// posix_fallocate returns its error instead of setting errno. It leaves bytes already in the range
// alone, but the fallback overwrites them with zeros, so the range must hold nothing worth
// keeping.
int MappedFile::allocate(std::size_t from, std::size_t n) {
  const int err = ::posix_fallocate(fd_, static_cast<off_t>(from), static_cast<off_t>(n));
  if (err != EOPNOTSUPP && err != EINVAL) return err;
  const std::vector<char> zeros(n);
  return ::pwrite(fd_, zeros.data(), zeros.size(), static_cast<off_t>(from)) ==
                 static_cast<ssize_t>(zeros.size())
             ? 0
             : (errno ? errno : ENOSPC);
}

int MappedFile::map(std::size_t size) {
  // Growing may move the mapping, so pointers taken from data() earlier must be fetched again.
  void* map = map_ ? ::mremap(map_, map_size_, size, MREMAP_MAYMOVE)
                   : ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (map == MAP_FAILED) return errno;
  map_ = static_cast<char*>(map);
  map_size_ = size;
  return 0;
}

void MappedFile::prefault(std::size_t from) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // madvise needs a page-aligned address: with 4096-byte pages, from = 5000 starts at 4096.
  const std::size_t start = from / page * page;
#ifdef MADV_POPULATE_WRITE
  ::madvise(map_ + start, map_size_ - start, MADV_POPULATE_WRITE);
#else
  (void)start;
#endif
}

int MappedFile::sync_data() { return ::fdatasync(fd_) == 0 ? 0 : errno; }

// The fields are reset so that a second close, or the one that create and open begin with, does
// nothing.
void MappedFile::close() {
  if (map_) ::munmap(map_, map_size_);
  map_ = nullptr;
  map_size_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace kestrune
