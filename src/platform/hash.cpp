#include "platform/hash.h"

// The header alone: the functions are compiled in here, so the program needs
// no xxHash library at run time.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace kestrune {

std::uint64_t hash64(const void* data, std::size_t size) { return XXH3_64bits(data, size); }

}  // namespace kestrune
