#pragma once
// Read-only file access for the readers: opened read-only, read at explicit
// offsets, closed when the object goes out of scope, 64-bit sizes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrune {

class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  explicit ReadOnlyFile(const std::string& path) { open(path); }
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // Opens a regular file (or a link to one); false when it cannot be opened.
  bool open(const std::string& path);
  void close();
  bool is_open() const { return fd_ >= 0; }
  std::int64_t size() const { return size_; }

  // Reads up to n bytes at offset into buf and returns how many were read:
  // fewer only at the end of the file; 0 on an error or a negative offset.
  std::size_t read_at(std::int64_t offset, void* buf, std::size_t n) const;
  // Reads exactly n bytes at offset; false when fewer are there or on an error.
  bool read_exact(std::int64_t offset, void* buf, std::size_t n) const;
  // Up to n bytes at offset (fewer at the end of the file).
  std::vector<std::uint8_t> read_block(std::int64_t offset, std::size_t n) const;

 private:
  int fd_ = -1;
  std::int64_t size_ = 0;
};

}  // namespace kestrune
