#include "formats/OggPages.h"

#include <string.h>  // memrchr

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/bytes.h"
#include "platform/file.h"

namespace kestrune {

std::size_t OggPage::packets_ending() const {
  std::size_t n = 0;
  for (std::size_t i = 0; i < segments; ++i) n += lacing[i] < 255 ? 1 : 0;
  return n;
}

namespace {

// A page header from bytes already read: "OggS", then (whatever the stream
// structure version) flags, granule, serial, sequence, checksum and lacing.
std::optional<OggPage> ParsePageHeader(const std::uint8_t* data, std::size_t size,
                                       std::int64_t offset) {
  ByteReader in(std::span<const std::uint8_t>(data, size));
  if (in.chars(4) != "OggS") return std::nullopt;
  in.skip(1);  // stream structure version
  OggPage page;
  page.offset = offset;
  page.flags = in.u8();
  page.granule = static_cast<std::int64_t>(in.u64le());
  page.serial = in.u32le();
  page.sequence = in.u32le();
  in.skip(4);  // checksum
  page.segments = in.u8();
  const auto lacing = in.bytes(page.segments);
  if (!in.ok()) return std::nullopt;
  std::copy(lacing.begin(), lacing.end(), page.lacing.begin());
  for (const std::uint8_t v : lacing) page.body_size += v;
  return page;
}

}  // namespace

std::optional<OggPage> ogg_page_from_bytes(std::span<const std::uint8_t> bytes,
                                           std::int64_t offset) {
  return ParsePageHeader(bytes.data(), bytes.size(), offset);
}

std::optional<OggPage> read_ogg_page(const ReadOnlyFile& file, std::int64_t offset) {
  std::array<std::uint8_t, OggPageMaxHeaderSize> header{};
  const std::size_t got = file.read_at(offset, header.data(), header.size());
  return ParsePageHeader(header.data(), got, offset);
}

std::optional<std::int64_t> EndOfFirstPackets(const ReadOnlyFile& file, std::int64_t first_page,
                                              std::size_t count) {
  const auto first = read_ogg_page(file, first_page);
  if (!first) return std::nullopt;
  std::size_t ended = 0;
  // Every page holds at least its 27-byte header, so the walk ends with the file.
  for (std::optional<OggPage> page = first; page; page = read_ogg_page(file, page->end())) {
    if (page->end() > file.size()) return std::nullopt;
    if (page->serial != first->serial) continue;
    ended += page->packets_ending();
    if (ended >= count) return page->end();
  }
  return std::nullopt;
}

namespace {

// The page header parsed from bytes already read (the tail block).
std::optional<OggPage> ParseOggPage(const std::uint8_t* data, std::size_t size,
                                    std::int64_t offset) {
  if (size > 4 && data[4] != 0) return std::nullopt;  // version 0 is the only one
  return ParsePageHeader(data, size, offset);
}

constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t r = i << 24;
    for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
    table[i] = r;
  }
  return table;
}();

// The largest page: the header with 255 lacing values and 255 segments of 255 bytes.
constexpr std::int64_t kMaxPageSize = OggPageMaxHeaderSize + 255 * 255;
// Most streams end with a short page (the rest of the audio after the last
// full one): a small read straight from the file finds it. Then the block a
// shared file keeps of its end, then room for the largest page.
constexpr std::int64_t kSmallTailBlock = 2 * 1024;
constexpr std::int64_t kFirstTailBlock = 8 * 1024;
constexpr std::int64_t kLastTailBlock = 2 * kMaxPageSize;

}  // namespace

std::uint32_t OggPageChecksum(const std::uint8_t* page, std::size_t size) {
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = (i >= 22 && i < 26) ? 0 : page[i];  // the checksum field itself
    crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ b) & 0xFF];
  }
  return crc;
}

OggPacketReader::OggPacketReader(const ReadOnlyFile& file, std::int64_t first_page) : file_(file) {
  const auto page = read_ogg_page(file_, first_page);
  if (!page || page->end() > file_.size()) return;
  ok_ = true;
  page_ = *page;
  segment_at_ = page_.body_offset();
  pass_continued_packet();
}

void OggPacketReader::pass_continued_packet() {
  if ((page_.flags & 1) == 0) return;
  while (segment_ < page_.segments) {
    const std::uint8_t v = page_.lacing[segment_++];
    segment_at_ += v;
    if (v < 255) break;
  }
}

bool OggPacketReader::next_page() {
  std::int64_t at = page_.end();
  // Every page holds at least its 27-byte header, so the walk ends with the file.
  while (file_.size() - at >= static_cast<std::int64_t>(OggPageFixedSize)) {
    const auto page = read_ogg_page(file_, at);
    if (!page || page->end() > file_.size()) return false;
    if (page->serial == page_.serial) {
      page_ = *page;
      segment_ = 0;
      segment_at_ = page_.body_offset();
      return true;
    }
    at = page->end();
  }
  return false;
}

bool OggPacketReader::next_segment(bool starting) {
  // A loop, not recursion: a file may hold any number of pages without a
  // segment to take (none at all, or only the end of a packet never begun).
  while (true) {
    if (segment_ == page_.segments) {
      if (!next_page()) return false;
      if (!starting && (page_.flags & 1) == 0) return false;  // the packet was cut off
      if (starting) pass_continued_packet();
      continue;
    }
    const std::uint8_t v = page_.lacing[segment_++];
    at_ = segment_at_;
    segment_at_ += v;
    left_ = v;
    packet_ends_ = v < 255;
    return true;
  }
}

std::uint64_t OggPacketReader::take(std::uint8_t* out, std::uint64_t n) {
  std::uint64_t done = 0;
  while (in_packet_ && done < n) {
    if (left_ == 0) {
      if (packet_ends_) {
        in_packet_ = false;
        break;
      }
      if (!next_segment(false)) {
        in_packet_ = false;
        cut_ = true;
        break;
      }
      continue;
    }
    const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(n - done, left_));
    if (out != nullptr && file_.read_at(at_, out + done, step) != step) {
      in_packet_ = false;  // the file failed: nothing more to read
      cut_ = true;
      break;
    }
    at_ += static_cast<std::int64_t>(step);
    left_ -= static_cast<std::int64_t>(step);
    done += step;
  }
  return done;
}

bool OggPacketReader::next_packet() {
  if (!ok_) return false;
  if (in_packet_) skip(std::numeric_limits<std::uint64_t>::max());
  left_ = 0;
  cut_ = false;
  in_packet_ = next_segment(true);
  if (!in_packet_) ok_ = false;
  return in_packet_;
}

std::size_t OggPacketReader::read(void* out, std::size_t n) {
  return static_cast<std::size_t>(take(static_cast<std::uint8_t*>(out), n));
}

std::uint64_t OggPacketReader::skip(std::uint64_t n) { return take(nullptr, n); }

std::optional<OggPage> last_ogg_page(const ReadOnlyFile& file, std::uint32_t serial,
                                     std::int64_t not_before) {
  const std::int64_t size = file.size();
  not_before = std::max<std::int64_t>(not_before, 0);
  std::vector<std::uint8_t> tail;
  for (const std::int64_t window : {kSmallTailBlock, kFirstTailBlock, kLastTailBlock}) {
    const std::int64_t from = std::max(not_before, size - window);
    if (from >= size) return std::nullopt;
    const auto n = static_cast<std::size_t>(size - from);
    tail.resize(n);
    tail.resize(window == kSmallTailBlock ? file.read_at_uncached(from, tail.data(), n)
                                          : file.read_at(from, tail.data(), n));
    const std::uint8_t* data = tail.data();
    std::size_t end = tail.size();
    while (end >= 4) {
      const void* hit = ::memrchr(data, 'O', end - 3);
      if (hit == nullptr) break;
      const auto p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data);
      end = p + 3;  // the next candidate begins before this one
      if (std::memcmp(data + p, "OggS", 4) != 0) continue;
      const auto page =
          ParseOggPage(data + p, tail.size() - p, from + static_cast<std::int64_t>(p));
      if (!page || page->end() > size || page->serial != serial || page->granule == -1) continue;
      // A page that ends exactly where the file ends is the stream's last
      // page as writers leave it: the pattern, the version, the serial number
      // and the lacing values all agree, and checking its checksum would cost
      // more than the rest of the read. Any other candidate must prove itself.
      const auto length = static_cast<std::size_t>(page->end() - page->offset);
      if (page->end() > from + static_cast<std::int64_t>(tail.size())) continue;
      if (page->end() != size &&
          OggPageChecksum(data + p, length) !=
              ByteReader(std::span<const std::uint8_t>(data + p + 22, 4)).u32le()) {
        continue;
      }
      return page;
    }
    if (from == not_before) break;  // the whole stretch was searched
  }
  return std::nullopt;
}

}  // namespace kestrune
