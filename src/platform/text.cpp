/*
 * Decodes UTF-8, UTF-16 and Windows-1252 text, encodes UTF-8, and trims or compares text by ASCII
 * rules alone. The UTF-8 readers go through utf8_char_at, which picks the strict or the loose
 * decoder; a caller advances by the length it gives and must stop at 0 or -1, or it would stand
 * still or step back. The conversions to UTF-8 build their output with append_code_point. The
 * functions keep no state, and those that return a string_view give a slice of the caller's
 * buffer, which must outlive it.
 */
#include "platform/text.h"

#include <array>

namespace kestrune {

// Picks the shortest form by range, then spreads the bits six to a trailing byte: U+20AC gives E2
// 82 AC. Neither the upper limit nor surrogates are checked, so the caller must keep them out
// where they matter.
void append_code_point(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

namespace {

bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Windows-1252 bytes 0x80-0x9F; the five unassigned ones map to themselves
// (as the system conversion does).
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool is_continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// The code point of a sequence of length bytes whose form has been checked:
// the low bits of the lead byte that a sequence of that length leaves, then
// six bits of each byte after it.
char32_t code_point(const std::uint8_t* b, int length) {
  constexpr std::uint8_t kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  // For E2 82 AC the value grows from 0x02 to 0x82 to 0x20AC.
  char32_t c = b[0] & kLeadBits[length];
  for (int k = 1; k < length; ++k) c = c << 6 | (b[k] & 0x3F);
  return c;
}

// Needs n of at least 1, since the first byte is read unasked.
Utf8Char strict_char_at(const std::uint8_t* b, std::size_t n) {
  const std::uint8_t b0 = b[0];
  if (b0 < 0x80) return {b0, 1};
  int len;
  std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    // After E0 a second byte below A0 would be an overlong form of something below U+0800; after
    // ED one above 9F would give a surrogate.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    // After F0 a second byte below 90 would stay below U+10000; after F4 one above 8F would pass
    // U+10FFFF.
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {};
  }
  for (int k = 1; k < len; ++k) {
    // The end is tested byte by byte, so -1 means that what is there was good so far: E2 82 at the
    // end is cut off, while E2 41 is broken.
    if (static_cast<std::size_t>(k) >= n) return {0, -1};
    const std::uint8_t c = b[k];
    if (k == 1 ? (c < lo || c > hi) : !is_continuation(c)) return {};
  }
  return {code_point(b, len), len};
}

Utf8Char loose_char_at(const std::uint8_t* b, std::size_t n) {
  const std::uint8_t lead = b[0];
  if (lead < 0x80) return {lead, 1};
  if (lead >= 0xF0) {
    // A character beyond U+FFFF; anything else with such a lead byte is broken.
    if (n < 4 || !is_continuation(b[1]) || !is_continuation(b[2]) || !is_continuation(b[3])) {
      return {};
    }
    const char32_t c = code_point(b, 4);
    // The value is tested instead of the second byte, which refuses overlong forms too: F0 80 80
    // 80 gives 0.
    if (c < 0x10000 || c > 0x10FFFF) return {};
    return {c, 4};
  }
  // No shortest-form test follows, so C0 80 gives U+0000 here, where the strict rule calls it
  // broken.
  const int len = (lead & 0x20) ? 3 : 2;
  if (n < static_cast<std::size_t>(len)) return {};
  for (int k = 1; k < len; ++k) {
    if (!is_continuation(b[k])) return {};
  }
  return {code_point(b, len), len};
}

}  // namespace

Utf8Char utf8_char_at(std::string_view s, std::size_t i, Utf8Rules rules) {
  // The index must be below s.size(): both decoders read the first byte before they look at n.
  const auto* b = reinterpret_cast<const std::uint8_t*>(s.data()) + i;
  const std::size_t n = s.size() - i;
  return rules == Utf8Rules::Strict ? strict_char_at(b, n) : loose_char_at(b, n);
}

int utf8_sequence_length(std::string_view s, std::size_t i) { return utf8_char_at(s, i).length; }

std::string_view valid_utf8_prefix(std::string_view bytes) {
  std::size_t i = 0;
  for (int length; i < bytes.size() && (length = utf8_char_at(bytes, i).length) > 0;) {
    i += static_cast<std::size_t>(length);
  }
  return bytes.substr(0, i);
}

std::u16string utf8_to_utf16(std::string_view bytes, Utf8Rules rules) {
  std::u16string out;
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Char c = utf8_char_at(bytes, i, rules);
    if (c.length <= 0) break;
    // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten,
    // 0x200, give DE00. A surrogate let through by the loose rule takes the other branch and stays
    // a single unit.
    if (c.code >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c.code - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c.code - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c.code);
    }
    i += static_cast<std::size_t>(c.length);
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    // Only a complete pair uses up two units. A high surrogate before anything else becomes one
    // '?', and the unit after it is then read for itself.
    if (is_high_surrogate(u) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                          (static_cast<char32_t>(units[i + 1]) - 0xDC00);
      append_code_point(out, cp);
      ++i;
    } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
      out.push_back('?');
    } else {
      append_code_point(out, u);
    }
  }
  return out;
}

std::string utf16_bytes_to_utf8(std::span<const std::uint8_t> bytes, ByteOrder order) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = bytes[i], b = bytes[i + 1];
    // The bytes 41 00 give U+0041 in little order and U+4100 in big.
    units.push_back(order == ByteOrder::Little ? static_cast<char16_t>(a | (b << 8))
                                               : static_cast<char16_t>((a << 8) | b));
  }
  return utf16_to_utf8(units);
}

// A sequence cut off at the end counts as invalid too; empty text is valid.
bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const int len = utf8_sequence_length(bytes, i);
    if (len <= 0) return false;
    i += static_cast<std::size_t>(len);
  }
  return true;
}

namespace {

// Valid UTF-8 is kept. A full field may have cut its last character in two:
// that incomplete sequence is dropped when `may_drop` allows it, with the bytes
// 0-32 it leaves at the end (trimmed as the field itself was). Anything else
// is Windows-1252.
std::string eight_bit_text(std::string_view bytes, bool cut_at_end, bool declared_utf8) {
  bool multi_byte = false;
  for (std::size_t i = 0; i < bytes.size();) {
    const int len = utf8_sequence_length(bytes, i);
    // One broken sequence sends the whole text to the Windows-1252 reading, not just the rest, so
    // a result never mixes the two readings.
    if (len == 0) break;
    if (len < 0) {
      // Undeclared text counts as cut only after a complete multi-byte
      // sequence: a lead byte after plain ASCII is as likely a Windows-1252
      // letter ("Paris \xE9" filling a 30-byte field).
      if (!cut_at_end || !(declared_utf8 || multi_byte)) break;
      // With a full field, declared "Caf\xC3" becomes "Caf"; undeclared, it has no complete
      // multi-byte sequence before the cut and is read as "CafÃ".
      std::string_view kept = bytes.substr(0, i);
      while (!kept.empty() && static_cast<unsigned char>(kept.back()) <= 32) kept.remove_suffix(1);
      return std::string(kept);
    }
    multi_byte = multi_byte || len > 1;
    i += static_cast<std::size_t>(len);
    if (i == bytes.size()) return std::string(bytes);
  }
  return windows1252_to_utf8(bytes);
}

}  // namespace

std::string ansi_to_utf8(std::string_view bytes, bool cut_at_end) {
  return eight_bit_text(bytes, cut_at_end, false);
}

std::string declared_utf8_to_utf8(std::string_view bytes, bool cut_at_end) {
  return eight_bit_text(bytes, cut_at_end, true);
}

std::string windows1252_to_utf8(std::string_view bytes) {
  std::string out;
  // Only a starting size: a single byte can grow to three, as 0x80 does (U+20AC).
  out.reserve(bytes.size() + bytes.size() / 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 && b <= 0x9F) {
      append_code_point(out, kCp1252High[b - 0x80]);
    } else {
      // Outside 80-9F the byte is its own code point: E9 gives U+00E9.
      append_code_point(out, b);
    }
  }
  return out;
}

std::string_view trim_view(std::string_view text) {
  // The casts below matter where char is signed: bytes from 0x80 on would be negative, count as at
  // most 32, and be trimmed off the ends of UTF-8 words.
  std::size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return text.substr(begin, end - begin);
}

std::string trim(std::string_view text) { return std::string(trim_view(text)); }

// Bytes from 0x80 on are left alone whatever the locale, so multi-byte characters survive.
std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool equals_ignore_case_ascii(std::string_view a, std::string_view b) {
  // Folding a-z never changes a length, so texts of different sizes cannot match. Letters beyond
  // ASCII compare by their bytes: "é" and "É" differ.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

}  // namespace kestrune
