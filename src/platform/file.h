#pragma once
// Read-only file access for the readers: opened read-only, read at explicit
// offsets, closed when the object goes out of scope, 64-bit sizes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrune {

namespace detail {
struct OpenFile;
}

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
  bool is_open() const { return file_ != nullptr; }
  std::int64_t size() const;

  // Reads up to n bytes at offset into buf and returns how many were read:
  // fewer only at the end of the file; 0 on an error or a negative offset.
  std::size_t read_at(std::int64_t offset, void* buf, std::size_t n) const;
  // Reads exactly n bytes at offset; false when fewer are there or on an error.
  bool read_exact(std::int64_t offset, void* buf, std::size_t n) const;
  // Up to n bytes at offset (fewer at the end of the file).
  std::vector<std::uint8_t> read_block(std::int64_t offset, std::size_t n) const;
  // As read_at, but straight from the file, never loading a shared cached
  // block: for a small look at the very end that most often settles a read
  // without the whole block.
  std::size_t read_at_uncached(std::int64_t offset, void* buf, std::size_t n) const;

 private:
  detail::OpenFile* file_ = nullptr;
  bool owned_ = false;  // false while a SharedFileScope holds the file
};

// The whole of a regular file, read without ever blocking (a FIFO or a
// device under that name is refused, not waited on), appended to `out`: 0
// or the error number.
int read_regular_file(const std::string& path, std::string& out);
// Up to n bytes from the start of a regular file, in one read; nullopt when
// it cannot be opened.
std::optional<std::string> read_file_start(const std::string& path, std::size_t n);
// Up to the last n bytes of a regular file, in one read; nullopt when it
// cannot be opened.
std::optional<std::string> read_file_end(const std::string& path, std::size_t n);

// Asks the system to bring the parts of the file that a ReadOnlyFile keeps
// (its first and last blocks) into the page cache, without waiting for them.
void advise_ends(const std::string& path);

// How often the calling thread has gone to sleep of its own (for the disk,
// or for a lock; not when another thread took its processor). A read served
// from the page cache does not put it to sleep; one from the disk does.
long voluntary_waits();

// While one lives on a thread, every ReadOnlyFile that thread opens under the
// same path shares one descriptor and its cached first and last blocks, and the
// file is closed when the scope ends instead of when each reader is done. The
// music info record opens one around each Read, where several readers look at
// the same few blocks of one file in turn. Scopes do not nest: an inner one
// leaves the outer in charge.
class SharedFileScope {
 public:
  SharedFileScope();
  ~SharedFileScope();
  SharedFileScope(const SharedFileScope&) = delete;
  SharedFileScope& operator=(const SharedFileScope&) = delete;

 private:
  bool active_ = false;
};

}  // namespace kestrune
