#pragma once
// Advisory locks on whole files (flock): one holder at a time, released by
// the kernel when the holder ends, however it ends, so a killed run never
// leaves a lock behind.

#include <string>

namespace kestrune {

// Opens a regular file for reading without ever blocking (a FIFO or a device
// under that name is refused, not waited on); -1 when it is not one.
int open_regular_file(const std::string& path, bool write = false);

enum class LockState { Free, Held, Missing };

// Whether another process holds the file's lock (looked at without taking it
// for longer than the look).
LockState lock_state(const std::string& path);

// An exclusive lock on one file, held for the life of the object.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;

  // Takes the lock without waiting; Held when another process has it.
  LockState acquire(const std::string& path);
  // Takes the lock on a descriptor the caller keeps open; false when held elsewhere.
  static bool acquire_on(int fd);
  bool locked() const { return fd_ >= 0; }
  void release();

 private:
  int fd_ = -1;
};

}  // namespace kestrune
