#pragma once
// Numbers and UTF-16 text as the bytes files hold them, for fixtures written
// inline in the tests.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrune::test {

// v as n bytes, least significant first.
inline std::string le(std::uint64_t v, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

// An ID3v2 size: 28 bits, seven to a byte, most significant first.
inline std::string syncsafe32(std::uint32_t v) {
  std::string out;
  for (int shift : {21, 14, 7, 0}) out.push_back(static_cast<char>((v >> shift) & 0x7F));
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

// text cut or zero-padded to a fixed field of `width` bytes.
inline std::string field(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, '\0');
  return out;
}

// Two MPEG-1 Layer III frames of silence (128 kbit/s, 44.1 kHz, 417 bytes
// each): enough sound for the analyser to find its first frame.
inline std::string silent_mpeg_frames() {
  const std::string frame = std::string("\xFF\xFB\x90\x00", 4) + std::string(413, '\0');
  return frame + frame;
}

// A file ending in a 128-byte ID3v1 tag after two frames of silence.
inline std::string with_id3v1(std::string_view artist, std::string_view year,
                              std::string_view album = "Album") {
  return silent_mpeg_frames()       // the sound
         + "TAG"                    // marker
         + field("Song", 30)        // title
         + field(artist, 30)        // artist
         + field(album, 30)         // album
         + field(year, 4)           // year
         + field("", 30)            // comment
         + std::string(1, '\xff');  // genre: none
}

// A file that starts with an ID3v2.3 tag of these text frames (encoding 0),
// followed by body.
inline std::string id3v2_tagged(const std::vector<std::pair<std::string, std::string>>& frames,
                                const std::string& body) {
  std::string data;
  for (const auto& [id, text] : frames) {
    const std::size_t n = text.size() + 1;        // encoding byte and text
    data += id;                                   // frame ID
    data += be32(static_cast<std::uint32_t>(n));  // frame size
    data += std::string(2, '\0');                 // frame flags
    data += '\0';                                 // text encoding 0
    data += text;
  }
  const std::size_t size = data.size();
  std::string tag = "ID3";
  tag += '\x03';  // version 2.3
  tag += '\0';    // revision
  tag += '\0';    // flags
  return tag + syncsafe32(static_cast<std::uint32_t>(size)) + data + body;
}

}  // namespace kestrune::test
