#pragma once
// A file of our own written through a shared mapping: bytes copied into its
// pages belong to the kernel at once, so a process killed a moment later
// cannot take them back. The file grows in steps whose blocks are allocated
// before they are mapped, so that a full disk fails a call, cleanly, never
// as a fault when a page is first written. The descriptor (and a lock taken
// on it) is held until the file is closed.

#include <cstddef>
#include <string>

namespace kestrune {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile() { close(); }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Creates a new file for reading and writing, for this user alone (0600);
  // fails (EEXIST) when the name is taken. 0 or the error number.
  int create(const std::string& path);
  // Opens an existing regular file for reading and writing without ever
  // blocking (a FIFO or a device is refused). 0 or the error number.
  int open(const std::string& path);
  bool is_open() const { return fd_ >= 0; }
  // Takes the file's exclusive lock without waiting; false when another
  // process holds it.
  bool lock();

  // Cuts the file to `size` bytes: 0 or the error number.
  int truncate(std::size_t size);
  // Allocates the blocks of [from, from + n); where the file system cannot
  // allocate ahead (some FUSE file systems), zeros written there reserve
  // them. 0 or the error number.
  int allocate(std::size_t from, std::size_t n);
  // Maps the first `size` bytes shared, for reading and writing; a mapping
  // made before grows (and may move). 0 or the error number; the mapping
  // made before stays as it was on a failure.
  int map(std::size_t size);
  // Faults in the mapped pages from the one holding byte `from` to the end
  // of the mapping, in one call rather than one fault per page as they fill
  // (best effort: older kernels do not know this).
  void prefault(std::size_t from);
  char* data() const { return map_; }
  // Flushes the file's data (fdatasync): 0 or the error number.
  int sync_data();
  // Unmaps and closes the file, which also releases its lock.
  void close();

 private:
  int fd_ = -1;
  char* map_ = nullptr;
  std::size_t map_size_ = 0;
};

}  // namespace kestrune
