// ReadOnlyFile serves the first and last blocks of a file from a cache, and
// under a SharedFileScope shares one descriptor between the readers of a file.
// Whatever it serves must be the file's own bytes.

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

using test::TempDir;
using test::write_file;

// Bytes that differ at every position within a block, so a read served from
// the wrong place cannot match by chance.
std::string pattern_bytes(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return s;
}

int open_descriptors() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

struct Range {
  std::int64_t offset;
  std::size_t length;
};

// Reads that start and end in the first block, the last block, between them,
// across their edges, at the end of the file and beyond it, in both modes.
TEST(ReadOnlyFileTest, ServesTheFilesOwnBytesWhereverAReadFalls) {
  TempDir dir;
  for (const std::size_t size : {0, 10, 8 * 1024, 16 * 1024, 20000, 100000}) {
    const std::string bytes = pattern_bytes(size);
    const std::string path = dir / ("f" + std::to_string(size));
    write_file(path, bytes);
    const auto s = static_cast<std::int64_t>(size);
    // Edges of whatever block size the cache uses: 4, 8, 16 or 64 KiB.
    std::vector<Range> ranges = {{0, 10}, {5, 3000},    {s / 2, 3458}, {s - 128, 128}, {s - 10, 20},
                                 {s, 4},  {s + 100, 4}, {-1, 4},       {0, 0}};
    for (const std::int64_t b : {4096, 8192, 16384, 65536}) {
      const auto n = static_cast<std::size_t>(b);
      ranges.insert(ranges.end(), {{0, n}, {b - 4, 8}, {b, 8}, {s - b, n}, {s - b - 1, 2}});
    }
    for (const bool shared : {false, true}) {
      std::optional<SharedFileScope> scope;
      if (shared) scope.emplace();
      for (const Range& r : ranges) {
        ReadOnlyFile file(path);
        ASSERT_TRUE(file.is_open());
        EXPECT_EQ(file.size(), s);
        std::string expected;
        if (r.offset >= 0 && r.offset < s) {
          expected = bytes.substr(static_cast<std::size_t>(r.offset), r.length);
        }
        std::vector<std::uint8_t> got(r.length + 1, 0xEE);
        const std::size_t n = file.read_at(r.offset, got.data(), r.length);
        EXPECT_EQ(std::string(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(n)), expected)
            << "size " << size << " offset " << r.offset << " length " << r.length
            << (shared ? " shared" : "");
        EXPECT_EQ(got[r.length], 0xEE) << "wrote past the buffer";
        // An empty read may name no buffer at all (an empty vector's data()).
        EXPECT_EQ(file.read_at(r.offset, nullptr, 0), 0u);
        EXPECT_EQ(file.read_exact(r.offset, got.data(), r.length),
                  expected.size() == r.length && r.offset >= 0 && r.offset <= s);
      }
    }
  }
}

TEST(ReadOnlyFileTest, ReadersInOneScopeShareOneDescriptorClosedWhenTheScopeEnds) {
  TempDir dir;
  write_file(dir / "a.mp3", pattern_bytes(50000));
  write_file(dir / "b.mp3", pattern_bytes(70));
  const int before = open_descriptors();
  {
    SharedFileScope scope;
    {
      ReadOnlyFile first(dir / "a.mp3");
      ReadOnlyFile second(dir / "a.mp3");
      ReadOnlyFile other(dir / "b.mp3");
      ASSERT_TRUE(first.is_open() && second.is_open() && other.is_open());
      EXPECT_EQ(other.size(), 70);
      EXPECT_EQ(open_descriptors(), before + 2);
    }
    // Still open for the next reader of the same file...
    EXPECT_EQ(open_descriptors(), before + 2);
    ReadOnlyFile again(dir / "a.mp3");
    EXPECT_EQ(open_descriptors(), before + 2);
    SharedFileScope inner;  // leaves the outer scope in charge
  }
  // ...and closed with the scope.
  EXPECT_EQ(open_descriptors(), before);

  // Without a scope every file is its own and closes with its object.
  {
    ReadOnlyFile first(dir / "a.mp3");
    ReadOnlyFile second(dir / "a.mp3");
    EXPECT_EQ(open_descriptors(), before + 2);
  }
  EXPECT_EQ(open_descriptors(), before);
}

TEST(ReadOnlyFileTest, AFileThatCannotBeOpenedIsNotRememberedByTheScope) {
  TempDir dir;
  SharedFileScope scope;
  ReadOnlyFile missing(dir / "later.mp3");
  EXPECT_FALSE(missing.is_open());
  EXPECT_EQ(missing.read_at(0, nullptr, 0), 0u);
  write_file(dir / "later.mp3", "ID3");
  ReadOnlyFile present(dir / "later.mp3");
  ASSERT_TRUE(present.is_open());
  EXPECT_EQ(present.size(), 3);
}

}  // namespace
}  // namespace kestrune
