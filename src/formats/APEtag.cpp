#include "formats/APEtag.h"

#include <algorithm>
#include <array>
#include <optional>

#include "formats/AlbumFields.h"
#include "platform/bytes.h"
#include "platform/file.h"
#include "platform/numbers.h"
#include "platform/text.h"

namespace kestrune {
namespace {

constexpr std::int64_t kID3v1Size = 128;
constexpr std::int64_t kFooterSize = 32;
constexpr std::string_view kPreamble = "APETAGEX";
constexpr std::int32_t kVersion1 = 1000;           // versions above this hold UTF-8 values
constexpr std::size_t kKeyKeep = 32;               // longer keys cannot match any name we read
constexpr std::uint32_t kHasHeader = 0x80000000u;  // tag flag: a header precedes the items

std::string_view as_chars(const std::uint8_t* data, std::size_t n) {
  return {reinterpret_cast<const char*>(data), n};
}

// A version 1 value, 8-bit text; only a value longer than the 250-byte limit
// can have had a UTF-8 sequence cut in two.
std::string eight_bit_text(std::string_view bytes, bool may_be_cut) {
  return ansi_to_utf8(bytes, may_be_cut);
}

// The item key with blanks and control bytes removed at both ends, gathered
// as it is read. Only its first bytes are kept: a key with more than kKeyKeep
// bytes of content is marked as too long, since no name we read is that long.
struct KeyText {
  std::string text;
  bool too_long = false;

  void add(std::uint8_t b) {
    if (text.empty() && b <= 32) return;  // leading
    if (text.size() < kKeyKeep) {
      text.push_back(static_cast<char>(b));
    } else if (b > 32) {
      too_long = true;
    }
  }
  bool matches(std::string_view name) const {
    return !too_long && equals_ignore_case_ascii(trim_view(text), name);
  }
};

}  // namespace

void TAPEtag::Reset() { *this = TAPEtag{}; }

bool TAPEtag::Read(const std::string& path) {
  Reset();
  ReadOnlyFile file;
  if (!file.open(path)) return false;
  const std::int64_t file_size = file.size();

  // The footer ends right before an ID3v1 tag, or at the end of the file.
  std::array<std::uint8_t, 3> id3v1{};
  if (file_size < kID3v1Size || !file.read_exact(file_size - kID3v1Size, id3v1.data(), 3)) {
    return false;
  }
  const std::int64_t id3v1_skip = as_chars(id3v1.data(), 3) == "TAG" ? kID3v1Size : 0;
  const std::int64_t footer_pos = file_size - id3v1_skip - kFooterSize;
  std::array<std::uint8_t, kFooterSize> footer_bytes{};
  if (footer_pos < 0 || !file.read_exact(footer_pos, footer_bytes.data(), footer_bytes.size())) {
    return false;
  }

  ByteReader footer(footer_bytes);
  if (footer.chars(kPreamble.size()) != kPreamble) return true;
  TagPresent = true;
  TagVersion = static_cast<std::int32_t>(footer.u32le());
  TagSize = static_cast<std::int32_t>(footer.u32le());
  const auto item_count = static_cast<std::int32_t>(footer.u32le());
  const std::uint32_t tag_flags = footer.u32le();
  // Version 1 tags have no header whatever the flags say.
  const bool header = TagVersion > kVersion1 && (tag_flags & kHasHeader);
  const std::int64_t total = std::int64_t{TagSize} + (header ? kFooterSize : 0);
  if (TagSize >= kFooterSize && total <= footer_pos + kFooterSize) TotalSize = total;

  // The items lie between the start the size field gives and the footer.
  // A size that is smaller than the footer or reaches before the start of the
  // file is damaged: no item is read.
  std::array<std::string, APEFieldNames.size()> item_text;
  std::array<std::string, APEAlbumArtistNames.size()> album_artist_text;
  std::string compilation_text;
  std::string disc_text;
  const std::int64_t items_end = footer_pos;
  const std::int64_t items_size = static_cast<std::int64_t>(TagSize) - kFooterSize;
  std::int64_t pos = items_end - items_size;
  const bool utf8 = TagVersion > kVersion1;
  if (items_size >= 0 && pos >= 0) {
    std::array<std::uint8_t, ItemDataLimit> value{};
    for (std::int32_t item = 0; item < item_count; ++item) {
      // Value size and flags; every size is checked against what is left
      // before the footer, so a size that lies ends the walk.
      std::array<std::uint8_t, 8> head{};
      if (items_end - pos < 8 || !file.read_exact(pos, head.data(), head.size())) break;
      pos += 8;
      const std::uint32_t value_size = ByteReader(head).u32le();

      // The key: bytes up to and including a zero byte, read in small blocks.
      KeyText key;
      bool key_done = false;
      while (!key_done && pos < items_end) {
        std::array<std::uint8_t, 64> block{};
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(block.size()), items_end - pos));
        if (!file.read_exact(pos, block.data(), want)) break;
        std::size_t used = 0;
        while (used < want && !key_done) {
          const std::uint8_t b = block[used++];
          key_done = b == 0;
          if (!key_done) key.add(b);
        }
        pos += static_cast<std::int64_t>(used);
      }
      if (!key_done || value_size > static_cast<std::uint64_t>(items_end - pos)) break;

      // At most ItemDataLimit bytes of the value are kept; the rest is passed over.
      value.fill(0);
      const auto keep = std::min<std::size_t>(value_size, value.size());
      if (!file.read_exact(pos, value.data(), keep)) break;
      pos += value_size;

      const auto value_text = [&] {
        const auto buffer = as_chars(value.data(), value.size());
        const auto text = trim_view(buffer);
        const bool cut = value_size > value.size() && text.end() == buffer.end();
        // Version 2: UTF-8 up to the first broken or cut-off sequence.
        return utf8 ? std::string(valid_utf8_prefix(text)) : eight_bit_text(text, cut);
      };
      for (std::size_t n = 0; n < APEFieldNames.size(); ++n) {
        if (!key.matches(APEFieldNames[n])) continue;
        item_text[n] = value_text();
      }
      for (std::size_t n = 0; n < APEAlbumArtistNames.size(); ++n) {
        if (key.matches(APEAlbumArtistNames[n])) album_artist_text[n] = value_text();
      }
      if (key.matches(APECompilationName)) compilation_text = value_text();
      if (key.matches(APEDiscName)) disc_text = value_text();
    }
  }

  Title = item_text[0];
  Artist = item_text[1];
  Album = item_text[2];
  Year = item_text[4];
  Genre = item_text[5];
  Comment = item_text[6];
  Copyright = item_text[7];
  // "7/12" gives 7; the number is kept in 8 bits, as the field is.
  const std::string& track = item_text[3];
  Track = static_cast<std::uint8_t>(str_to_int(track.substr(0, track.find('/'))).value_or(0));
  for (const auto& text : album_artist_text) {
    if (!text.empty()) {
      AlbumArtist = text;
      break;
    }
  }
  Compilation = compilation_from_text(compilation_text);
  const DiscNumber disc = disc_from_text(disc_text);
  Disc = disc.number;
  DiscTotal = disc.total;
  return true;
}

}  // namespace kestrune
