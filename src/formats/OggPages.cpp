#include "formats/OggPages.h"

#include <cstring>

#include "platform/bytes.h"
#include "platform/file.h"

namespace kestrune {

std::size_t OggPage::packets_ending() const {
  std::size_t n = 0;
  for (std::size_t i = 0; i < segments; ++i) n += lacing[i] < 255 ? 1 : 0;
  return n;
}

std::optional<OggPage> ReadOggPage(const ReadOnlyFile& file, std::int64_t offset) {
  std::array<std::uint8_t, OggPageMaxHeaderSize> header{};
  const std::size_t got = file.read_at(offset, header.data(), header.size());
  if (got < OggPageFixedSize || std::memcmp(header.data(), "OggS", 4) != 0) return std::nullopt;
  ByteReader in(std::span<const std::uint8_t>(header.data(), got));
  in.skip(4);  // "OggS"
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

std::optional<std::int64_t> EndOfFirstPackets(const ReadOnlyFile& file, std::int64_t first_page,
                                              std::size_t count) {
  const auto first = ReadOggPage(file, first_page);
  if (!first) return std::nullopt;
  std::size_t ended = 0;
  // Every page holds at least its 27-byte header, so the walk ends with the file.
  for (std::optional<OggPage> page = first; page; page = ReadOggPage(file, page->end())) {
    if (page->end() > file.size()) return std::nullopt;
    if (page->serial != first->serial) continue;
    ended += page->packets_ending();
    if (ended >= count) return page->end();
  }
  return std::nullopt;
}

}  // namespace kestrune
