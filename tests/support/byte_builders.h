#pragma once
// Numbers and UTF-16 text as the bytes files hold them, for fixtures written
// inline in the tests.

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune::test {

// v as n bytes, least significant first.
inline std::string le(std::uint64_t v, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

inline std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// UTF-16 little-endian code units, no terminator.
inline std::string u16(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out += le(c, 2);
  return out;
}

}  // namespace kestrune::test
