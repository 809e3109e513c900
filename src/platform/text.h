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

// True when the bytes form valid UTF-8 (no overlongs, no surrogates).
bool is_valid_utf8(std::string_view bytes);
// Length of the valid UTF-8 sequence starting at s[i], 0 when it is broken,
// -1 when it is a valid start cut off by the end of the text.
int utf8_sequence_length(std::string_view s, std::size_t i);

// Removes every byte from 0 to 32 at both ends.
std::string_view trim_view(std::string_view text);
std::string trim(std::string_view text);

// Upper-cases ASCII a-z only.
std::string upper_ascii(std::string_view text);
bool equals_ignore_case_ascii(std::string_view a, std::string_view b);

}  // namespace kestrune
