#pragma once
// Ogg pages (RFC 3533) as the readers of Ogg codecs walk them: one page header
// at a time, read where the page starts, with its lacing values; and where the
// header packets that open a stream end. Nothing here knows a codec.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kestrune {

class ReadOnlyFile;

// "OggS", version, flags, granule position, serial number, sequence number,
// checksum and the number of segments; the lacing values follow.
inline constexpr std::size_t OggPageFixedSize = 27;
inline constexpr std::size_t OggPageMaxHeaderSize = OggPageFixedSize + 255;

struct OggPage {
  std::int64_t offset = 0;    // of the capture pattern "OggS"
  std::uint8_t flags = 0;     // 1: continues a packet, 2: first page, 4: last page
  std::int64_t granule = -1;  // all 64 bits as a signed number; -1: no packet ends here
  std::uint32_t serial = 0;
  std::uint32_t sequence = 0;
  std::uint8_t segments = 0;
  std::array<std::uint8_t, 255> lacing{};
  std::int64_t body_size = 0;  // the sum of the lacing values

  std::int64_t body_offset() const { return offset + OggPageFixedSize + segments; }
  std::int64_t end() const { return body_offset() + body_size; }
  // Packets that end on this page: every lacing value below 255 ends one.
  std::size_t packets_ending() const;
  // The page's last packet goes on on the next page (its last lacing value is 255).
  bool last_packet_continues() const { return segments > 0 && lacing[segments - 1] == 255; }
};

// The page header at offset; nothing when "OggS" is not there or the header is
// cut off by the end of the file. The checksum is not verified.
std::optional<OggPage> ReadOggPage(const ReadOnlyFile& file, std::int64_t offset);

// Walks the pages from first_page on, one after the other, and gives where the
// page ends on which the count-th packet of first_page's stream ends: the start
// of the stream's audio when count is the number of its header packets. Pages
// of other streams in between are passed over. Nothing when the walk meets no
// page where one should start, or the file ends first.
std::optional<std::int64_t> EndOfFirstPackets(const ReadOnlyFile& file, std::int64_t first_page,
                                              std::size_t count);

}  // namespace kestrune
