#pragma once
// Builds small Ogg files byte by byte for the reader tests: pages with their
// lacing values, flags and checksum, the Vorbis identification and comment
// headers, and audio pages with a granule position.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::test::ogg {

inline std::string le32(std::uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

inline std::string le64(std::uint64_t v) {
  return le32(static_cast<std::uint32_t>(v)) + le32(static_cast<std::uint32_t>(v >> 32));
}

// The page checksum: CRC-32 of the whole page with the field at 22 as zeros,
// polynomial 0x04C11DB7, bit by bit, most significant first.
inline std::uint32_t checksum(std::string_view page) {
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < page.size(); ++i) {
    crc ^= static_cast<std::uint32_t>(i >= 22 && i < 26 ? 0 : static_cast<std::uint8_t>(page[i]))
           << 24;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// Page flags: 1 the page goes on with a packet begun on the one before.
inline constexpr std::uint8_t kContinued = 1;

// One page holding the given segments (lacing values) and body.
inline std::string page(std::uint64_t granule, const std::vector<std::uint8_t>& lacing,
                        std::string_view body, std::uint32_t serial = 0x4B455354,
                        std::uint8_t flags = 0) {
  std::string out = "OggS";
  out += '\0';                              // stream structure version
  out += static_cast<char>(flags);          // header type flags
  out += le64(granule);                     // granule position
  out += le32(serial);                      // stream serial number
  out += le32(0);                           // page sequence number
  out += le32(0);                           // checksum, filled in below
  out += static_cast<char>(lacing.size());  // number of segments
  for (auto v : lacing) out += static_cast<char>(v);
  out += body;
  const std::string crc = le32(checksum(out));
  out.replace(22, 4, crc);
  return out;
}

// Lacing values of one packet: 255 for every full segment, then the rest
// (0 when the length is a multiple of 255).
inline std::vector<std::uint8_t> lacing_of(std::size_t length) {
  std::vector<std::uint8_t> out(length / 255, 255);
  out.push_back(static_cast<std::uint8_t>(length % 255));
  return out;
}

// The packets laid out on pages of at most segments_per_page segments each.
inline std::string packet_pages(const std::vector<std::string>& packets, std::uint64_t granule,
                                std::size_t segments_per_page = 255,
                                std::uint32_t serial = 0x4B455354) {
  std::vector<std::uint8_t> lacing;
  std::string body;
  for (const auto& p : packets) {
    const auto l = lacing_of(p.size());
    lacing.insert(lacing.end(), l.begin(), l.end());
    body += p;
  }
  std::string out;
  std::size_t seg = 0, pos = 0;
  while (seg < lacing.size()) {
    const std::size_t n = std::min(segments_per_page, lacing.size() - seg);
    std::vector<std::uint8_t> part(lacing.begin() + seg, lacing.begin() + seg + n);
    std::size_t bytes = 0;
    for (auto v : part) bytes += v;
    const bool continued = seg > 0 && lacing[seg - 1] == 255;
    out += page(granule, part, std::string_view(body).substr(pos, bytes), serial,
                continued ? kContinued : 0);
    seg += n;
    pos += bytes;
  }
  return out;
}

// The 30-byte Vorbis identification header.
inline std::string identification(std::uint8_t channels, std::uint32_t rate,
                                  std::int32_t nominal_bitrate) {
  std::string out = "\x01vorbis";
  out += le32(0);                                            // Vorbis version
  out += static_cast<char>(channels);                        // audio channels
  out += le32(rate);                                         // sample rate
  out += le32(0);                                            // maximum bitrate
  out += le32(static_cast<std::uint32_t>(nominal_bitrate));  // nominal bitrate
  out += le32(0);                                            // minimum bitrate
  out += '\xB8';                                             // block sizes
  out += '\x01';                                             // framing flag
  return out;
}

// The comment header: vendor, count (the real one unless given), comments.
inline std::string comment_header(std::string_view vendor, const std::vector<std::string>& comments,
                                  std::optional<std::uint32_t> count = std::nullopt) {
  std::string out = "\x03vorbis";
  out += le32(static_cast<std::uint32_t>(vendor.size()));
  out += vendor;
  out += le32(count.value_or(static_cast<std::uint32_t>(comments.size())));
  for (const auto& c : comments) out += le32(static_cast<std::uint32_t>(c.size())) + c;
  out += '\x01';  // framing bit
  return out;
}

struct FileSpec {
  std::string prefix;  // bytes before the first page (an ID3v2 tag)
  std::uint8_t channels = 2;
  std::uint32_t rate = 44100;
  std::int32_t nominal_bitrate = 128000;
  std::string comments = comment_header("Xiph.Org libVorbis I 20200704", {});
  // The setup header shares the comment header's pages, as encoders do it.
  std::string setup = "\x05vorbis" + std::string(40, '\x11');
  std::size_t header_segments_per_page = 255;
  std::size_t audio_bytes = 6000;  // on pages of at most 16 segments
  std::uint64_t last_granule = 441000;
  std::string suffix;  // bytes after the last page
};

// The prefix and the header pages: where the audio pages begin.
inline std::string headers(const FileSpec& s) {
  return s.prefix + page(0, {30}, identification(s.channels, s.rate, s.nominal_bitrate)) +
         packet_pages({s.comments, s.setup}, 0, s.header_segments_per_page);
}

inline std::string build(const FileSpec& s) {
  std::string out = headers(s);
  // Audio in pages of up to 16 full segments; only the last page carries the
  // final granule position.
  std::size_t left = s.audio_bytes;
  do {
    const std::size_t n = std::min<std::size_t>(left, 16 * 255 - 1);
    left -= n;
    out += page(left == 0 ? s.last_granule : s.last_granule / 2, lacing_of(n), std::string(n, 'a'));
  } while (left > 0);
  out += s.suffix;
  return out;
}

}  // namespace kestrune::test::ogg
