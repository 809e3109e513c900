#pragma once
// Fast non-cryptographic hashes (xxHash's XXH3): checksums of journal lines,
// and what tells two files' contents apart.

#include <cstddef>
#include <cstdint>

namespace kestrune {

std::uint64_t hash64(const void* data, std::size_t size);

}  // namespace kestrune
