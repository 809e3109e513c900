#pragma once
// Text in this program is UTF-8 in std::string. These turn the encodings found
// in music files into it, and hold the small text helpers every reader shares.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrune {

enum class ByteOrder { Little, Big };

// Proper UTF-16 decoding: a surrogate pair gives its character, a lone
// surrogate gives '?'. Every code unit is kept (zero units included); callers
// cut at a terminator themselves.
std::string utf16_to_utf8(std::u16string_view units);
// Same, from raw bytes in the given order; an odd last byte is ignored.
std::string utf16_bytes_to_utf8(std::span<const std::uint8_t> bytes, ByteOrder order);

// 8-bit tag text: kept when it is valid UTF-8, otherwise read as
// Windows-1252. `cut_at_end` says the bytes filled a fixed-size field to its
// end: a UTF-8 sequence cut off there is then dropped (with the bytes 0-32 it
// leaves at the end), but only when the text already holds a complete
// multi-byte sequence; a lone lead byte after plain ASCII is a Windows-1252
// letter.
std::string ansi_to_utf8(std::string_view bytes, bool cut_at_end = false);
// Text the file declares to be UTF-8 (ID3v2 encoding 3): the same, except that
// a sequence cut off by the end of a full field is always dropped.
std::string declared_utf8_to_utf8(std::string_view bytes, bool cut_at_end);
std::string windows1252_to_utf8(std::string_view bytes);

// The one UTF-8 decoder, under one of two rules.
enum class Utf8Rules {
  // Well-formed UTF-8 only: no overlong forms, no surrogates, nothing beyond
  // U+10FFFF.
  Strict,
  // Vorbis comments: bit 5 of a lead byte below F0 alone tells three bytes
  // (set) from two, so overlong forms and surrogates pass; a lead byte from F0
  // on takes four bytes and must give U+10000 to U+10FFFF.
  Loose,
};

// One character at s[i]: its code point and how many bytes it takes. The
// length is 0 when the bytes there are broken and -1 when a valid start is
// cut off by the end of the text (Loose says 0 for that too).
struct Utf8Char {
  char32_t code = 0;
  int length = 0;
};
Utf8Char utf8_char_at(std::string_view s, std::size_t i, Utf8Rules rules = Utf8Rules::Strict);

// The code point as UTF-8 (at most U+10FFFF).
void append_code_point(std::string& out, char32_t cp);
// True when the bytes form valid UTF-8 (no overlongs, no surrogates).
bool is_valid_utf8(std::string_view bytes);
// The length of utf8_char_at(s, i).
int utf8_sequence_length(std::string_view s, std::size_t i);
// The bytes up to the first broken or cut-off sequence.
std::string_view valid_utf8_prefix(std::string_view bytes);
// UTF-8 to UTF-16 up to the first broken or cut-off sequence; what comes
// before it is kept.
std::u16string utf8_to_utf16(std::string_view bytes, Utf8Rules rules = Utf8Rules::Strict);

// Removes every byte from 0 to 32 at both ends.
std::string_view trim_view(std::string_view text);
std::string trim(std::string_view text);

// Upper-cases ASCII a-z only.
std::string upper_ascii(std::string_view text);
bool equals_ignore_case_ascii(std::string_view a, std::string_view b);

}  // namespace kestrune
