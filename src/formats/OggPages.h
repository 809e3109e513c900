#pragma once
// Ogg pages (RFC 3533) as the readers of Ogg codecs walk them: one page header
// at a time, read where the page starts, with its lacing values; and where the
// header packets that open a stream end. Nothing here knows a codec.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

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
std::optional<OggPage> read_ogg_page(const ReadOnlyFile& file, std::int64_t offset);

// The page header at the start of bytes already read (offset: where they lie
// in the file); nothing when "OggS" is not there or the header is cut off.
std::optional<OggPage> ogg_page_from_bytes(std::span<const std::uint8_t> bytes,
                                           std::int64_t offset);

// Walks the pages from first_page on, one after the other, and gives where the
// page ends on which the count-th packet of first_page's stream ends: the start
// of the stream's audio when count is the number of its header packets. Pages
// of other streams in between are passed over. Nothing when the walk meets no
// page where one should start, or the file ends first.
std::optional<std::int64_t> EndOfFirstPackets(const ReadOnlyFile& file, std::int64_t first_page,
                                              std::size_t count);

// The packets of one logical stream, in order, each read as a run of bytes
// that goes on across pages where its lacing values say so. Pages of other
// streams are passed over. Only the bytes asked for are read: the rest of a
// packet (cover art, say) is passed over by the page headers alone. Every page
// must lie whole inside the file: a page that does not, or a missing page,
// cuts the packet off there and no packet begins after it. A packet whose next
// page does not say it goes on with one is cut off too; the next packet
// begins on that page.
class OggPacketReader {
 public:
  // The stream of the page at first_page; ok() is false when no page is there.
  OggPacketReader(const ReadOnlyFile& file, std::int64_t first_page);

  bool ok() const { return ok_; }
  std::uint32_t serial() const { return page_.serial; }

  // Moves to the start of the next packet (the first one at the first call),
  // passing over what is left of the current one. False when no packet
  // begins: the stream or the file ended, or a page was damaged.
  bool next_packet();
  // Up to n bytes of the current packet; fewer only at its end.
  std::size_t read(void* out, std::size_t n);
  // Passes over up to n bytes of the current packet; how many it passed over.
  std::uint64_t skip(std::uint64_t n);
  // Where the page ends that holds the last byte taken so far. After a header
  // packet was passed over to its end, the page after it is where the next
  // packet begins.
  std::int64_t page_end() const { return page_.end(); }
  // The current packet was cut off: its pages stopped (or the file failed)
  // before its last segment.
  bool packet_cut() const { return cut_; }

 private:
  // Takes the next segment of the current packet (or, starting a packet, its
  // first segment), moving to the next page of the stream when this one has
  // no more; false when there is none.
  bool next_segment(bool starting);
  bool next_page();
  // On a page that goes on with a packet, passes over that packet's segments:
  // the rest of a packet this reader never began.
  void pass_continued_packet();
  // Reads (out not null) or passes over up to n bytes.
  std::uint64_t take(std::uint8_t* out, std::uint64_t n);

  const ReadOnlyFile& file_;
  bool ok_ = false;
  OggPage page_;
  std::size_t segment_ = 0;      // next lacing value of page_ to take
  std::int64_t segment_at_ = 0;  // where that segment begins
  std::int64_t at_ = 0;          // next byte of the current segment
  std::int64_t left_ = 0;        // bytes left of the current segment
  bool packet_ends_ = true;      // the current segment is the packet's last
  bool in_packet_ = false;
  bool cut_ = false;
};

// The last page of the stream serial that carries a granule position, among
// the pages that begin at or after not_before. Only the tail of the file is
// read (a small block first, then one that holds the largest page an Ogg
// stream can have), searched backwards for "OggS"; a candidate counts only
// when its header is whole, its page lies inside the file and either ends
// exactly at the end of the file or has a matching checksum, so the pattern
// inside audio data is not taken for a page.
std::optional<OggPage> last_ogg_page(const ReadOnlyFile& file, std::uint32_t serial,
                                     std::int64_t not_before);

// The Ogg page checksum (CRC-32, polynomial 0x04C11DB7, not reflected, no
// final inversion) of a page whose checksum field is read as zeros.
std::uint32_t OggPageChecksum(const std::uint8_t* page, std::size_t size);

}  // namespace kestrune
