#pragma once
// Fast non-cryptographic hashes (xxHash's XXH3): checksums of journal lines,
// and what tells a file's contents apart where inode numbers do not.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrune {

std::uint64_t hash64(const void* data, std::size_t size);

// A 64-bit hash fed in pieces.
class Hasher {
 public:
  Hasher();
  ~Hasher();
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;
  void update(const void* data, std::size_t size);
  std::uint64_t digest() const;

 private:
  void* state_;
};

// A hash of a file's contents: of all its bytes (taken while a copy passes
// them), or, for a file renamed in place, of its size and its first and last
// 64 KiB, which a rename never changes and an edit seldom leaves alone.
struct ContentHash {
  enum class Kind { None, Whole, Ends } kind = Kind::None;
  std::uint64_t value = 0;
  bool known() const { return kind != Kind::None; }
  bool operator==(const ContentHash&) const = default;
};

// The hash of the file at path, of the given kind; Kind::None when it
// cannot be read.
ContentHash hash_file(const std::string& path, ContentHash::Kind kind);

}  // namespace kestrune
