/*
 * Computes XXH3 64-bit hashes of a block of memory, of pieces fed one after another, and of files.
 * For a file, hash_file picks the byte ranges, hash_range reads them block by block into a Hasher,
 * and the digest goes back together with the kind asked for. A failure at any step gives a
 * ContentHash of Kind::None.
 */
#include "platform/hash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

// The header alone: the functions are compiled in here, so the program needs
// no xxHash library at run time.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace kestrune {

std::uint64_t hash64(const void* data, std::size_t size) { return XXH3_64bits(data, size); }

Hasher::Hasher() : state_(XXH3_createState()) {
  XXH3_64bits_reset(static_cast<XXH3_state_t*>(state_));
}

Hasher::~Hasher() { XXH3_freeState(static_cast<XXH3_state_t*>(state_)); }

void Hasher::update(const void* data, std::size_t size) {
  XXH3_64bits_update(static_cast<XXH3_state_t*>(state_), data, size);
}

std::uint64_t Hasher::digest() const {
  return XXH3_64bits_digest(static_cast<const XXH3_state_t*>(state_));
}

namespace {

constexpr off_t kEnds = 64 * 1024;

// Reads n bytes at offset into the hasher; false on a short read or an error.
bool hash_range(int fd, off_t offset, off_t n, Hasher& h, std::vector<char>& buf) {
  while (n > 0) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<off_t>(n, static_cast<off_t>(buf.size())));
    const ssize_t got = ::pread(fd, buf.data(), want, offset);
    if (got < 0 && errno == EINTR) continue;
    // Zero bytes while n is still above zero means the file became shorter after its size was
    // taken.
    if (got <= 0) return false;
    h.update(buf.data(), static_cast<std::size_t>(got));
    offset += got;
    n -= got;
  }
  return true;
}

}  // namespace

ContentHash hash_file(const std::string& path, ContentHash::Kind kind) {
  if (kind == ContentHash::Kind::None) return {};
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the S_ISREG test below then
  // turns it away.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat st {};
  ContentHash out;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    Hasher h;
    std::vector<char> buf(1 << 16);
    bool ok;
    // Up to 128 KiB the two ends would meet or overlap, so all bytes are hashed once. A 200 KiB
    // file asked for by Ends gives its size, then bytes 0 to 64 KiB, then 136 to 200 KiB.
    if (kind == ContentHash::Kind::Whole || st.st_size <= 2 * kEnds) {
      ok = hash_range(fd, 0, st.st_size, h, buf);
    } else {
      const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
      h.update(&size, sizeof size);
      ok = hash_range(fd, 0, kEnds, h, buf) && hash_range(fd, st.st_size - kEnds, kEnds, h, buf);
    }
    if (ok) out = {kind, h.digest()};
  }
  ::close(fd);
  return out;
}

}  // namespace kestrune
