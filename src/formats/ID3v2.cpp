#include "formats/ID3v2.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>

#include "formats/AlbumFields.h"
#include "formats/ID3v1.h"
#include "platform/bytes.h"
#include "platform/file.h"
#include "platform/numbers.h"
#include "platform/text.h"

namespace kestrune {
namespace {

// Of any frame at most this many bytes of data are read (encoding byte
// included); the rest of a longer frame is passed over.
constexpr std::size_t FrameDataLimit = 500;

constexpr std::size_t HeaderSize = 10;
constexpr std::size_t FooterSize = 10;

// Flags of the tag header.
constexpr std::uint8_t TagUnsynchronised = 0x80;
constexpr std::uint8_t TagExtendedHeader = 0x40;  // version 2 used this bit for compression
constexpr std::uint8_t TagFooter = 0x10;

// Second flag byte of a frame header, version 3.
constexpr std::uint8_t V3Compressed = 0x80;
constexpr std::uint8_t V3Encrypted = 0x40;
constexpr std::uint8_t V3Grouped = 0x20;  // one group byte before the data
// Second flag byte of a frame header, version 4.
constexpr std::uint8_t V4Grouped = 0x40;  // one group byte before the data
constexpr std::uint8_t V4Compressed = 0x08;
constexpr std::uint8_t V4Encrypted = 0x04;
constexpr std::uint8_t V4Unsynchronised = 0x02;
constexpr std::uint8_t V4DataLength = 0x01;  // four bytes of length before the data

// Text encoding bytes.
constexpr std::uint8_t EncodingLatin = 0;
constexpr std::uint8_t EncodingUtf16 = 1;    // byte-order mark, little-endian without one
constexpr std::uint8_t EncodingUtf16Be = 2;  // version 4
constexpr std::uint8_t EncodingUtf8 = 3;     // version 4

// The frames read, with their IDs in versions 3 and 4 and in version 2.
enum Row : std::size_t {
  RowTitle,
  RowArtist,
  RowAlbum,
  RowTrack,
  RowYear,
  RowGenre,
  RowComment,
  RowComposer,
  RowEncodedBy,
  RowCopyright,
  RowLanguage,
  RowUrl,
  RowYearFallback,
  RowArtistFallback,
  RowTitleFallback,
  RowAlbumFallback,
  RowSize,
  RowAlbumArtist,
  RowCompilation,
  RowDisc,
  RowUserCompilation,
  RowCount
};

struct FrameIds {
  std::string_view v34;
  std::string_view v2;
};

constexpr std::array<FrameIds, RowCount> FrameTable = {{
    {"TIT2", "TT2"},  // Title
    {"TPE1", "TP1"},  // Artist
    {"TALB", "TAL"},  // Album
    {"TRCK", "TRK"},  // Track, TrackFrameText
    {"TYER", "TYE"},  // Year
    {"TCON", "TCO"},  // Genre
    {"COMM", "COM"},  // Comment
    {"TCOM", "TCM"},  // Composer
    {"TENC", "TEN"},  // EncodedBy
    {"TCOP", "TCR"},  // Copyright
    {"TLAN", "TLA"},  // Language
    {"WXXX", "WXX"},  // UrlLink
    {"TDRC", "TOR"},  // Year when there is no year frame
    {"TOPE", "TOA"},  // Artist when there is no artist frame
    {"TIT1", "TT1"},  // Title when there is no title frame
    {"TOAL", "TOT"},  // Album when there is no album frame
    {"TSIZ", "TSI"},  // SizeText
    {"TPE2", "TP2"},  // AlbumArtist
    {"TCMP", "TCP"},  // Compilation
    {"TPOS", "TPA"},  // Disc, DiscTotal ("1/2")
    {"TXXX", "TXX"},  // Compilation when there is no TCMP frame, see compilation_description
}};

// The first bytes of a stored frame's data, its encoding byte first.
struct RawFrame {
  std::string data;
  bool cut = false;  // the frame was longer than FrameDataLimit
};
using RawFrames = std::array<RawFrame, RowCount>;

// Four size bytes, seven bits each by design; the bytes are taken whole, as
// found.
std::uint32_t syncsafe(const std::uint8_t* b) {
  return (std::uint32_t{b[0]} << 21) + (std::uint32_t{b[1]} << 14) + (std::uint32_t{b[2]} << 7) +
         std::uint32_t{b[3]};
}

// Undoes unsynchronisation: a zero byte that follows FF was inserted by the
// writer and is dropped.
void undo_unsync(std::string& data) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[out++] = data[i];
    if (static_cast<unsigned char>(data[i]) == 0xFF && i + 1 < data.size() && data[i + 1] == 0) {
      ++i;
    }
  }
  data.resize(out);
}

// The tag's bytes after its header, read in order up to a fixed end. With
// unsynchronisation (versions 2 and 3 apply it to the whole tag, and their
// frame sizes count the restored bytes) every zero byte after FF is dropped as
// it is read, so a skip has to read through what it passes over.
class TagStream {
 public:
  TagStream(const ReadOnlyFile& file, std::int64_t begin, std::int64_t end, bool unsync)
      : file_(file), pos_(begin), end_(end), unsync_(unsync) {}

  // Reads n bytes; false when the end of the tag (or a read error) comes first.
  bool read(void* out, std::size_t n) {
    auto* bytes = static_cast<std::uint8_t*>(out);
    if (!unsync_) {
      // The bytes as stored: copied a block's worth at a time.
      while (n > 0) {
        if (!at_block()) return false;
        const auto from = static_cast<std::size_t>(pos_ - block_start_);
        const std::size_t take = std::min(n, block_len_ - from);
        std::memcpy(bytes, block_.data() + from, take);
        bytes += take;
        n -= take;
        pos_ += static_cast<std::int64_t>(take);
      }
      return true;
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (!next(bytes[i])) return false;
    }
    return true;
  }

  // Absolute file position of the next byte as stored.
  std::int64_t position() const { return pos_; }

  // Passes over n bytes; false when the end of the tag comes first.
  bool skip(std::uint64_t n) {
    if (!unsync_) {
      if (n > static_cast<std::uint64_t>(end_ - pos_)) {
        pos_ = end_;
        return false;
      }
      pos_ += static_cast<std::int64_t>(n);
      return true;
    }
    // Bounded by the tag's end, whatever n says.
    std::uint8_t b;
    for (std::uint64_t i = 0; i < n; ++i) {
      if (!next(b)) return false;
    }
    return true;
  }

 private:
  // Makes the block hold the byte at pos_ (blocks never reach past the tag's
  // end); false at the end of the tag or on a read error.
  bool at_block() {
    if (pos_ >= end_) return false;
    if (pos_ < block_start_ || pos_ >= block_start_ + static_cast<std::int64_t>(block_len_)) {
      const auto want = static_cast<std::size_t>(
          std::min<std::int64_t>(end_ - pos_, static_cast<std::int64_t>(block_.size())));
      block_start_ = pos_;
      block_len_ = file_.read_at(pos_, block_.data(), want);
      if (block_len_ == 0) {
        pos_ = end_;
        return false;
      }
    }
    return true;
  }

  bool next(std::uint8_t& out) {
    for (;;) {
      if (!at_block()) return false;
      const std::uint8_t b = block_[static_cast<std::size_t>(pos_ - block_start_)];
      ++pos_;
      if (unsync_ && after_ff_ && b == 0) {
        after_ff_ = false;
        continue;
      }
      after_ff_ = unsync_ && b == 0xFF;
      out = b;
      return true;
    }
  }

  const ReadOnlyFile& file_;
  std::int64_t pos_;
  std::int64_t end_;
  bool unsync_;
  bool after_ff_ = false;
  std::array<std::uint8_t, 4096> block_;  // only [0, block_len_) is ever looked at
  std::int64_t block_start_ = 0;
  std::size_t block_len_ = 0;
};

// Whether the extended header the flag announces can be one: in version 3 its
// size (which leaves out its own four bytes) is 6 or 10; in version 4 the
// size is syncsafe, counts the whole header and is at least 6. Writers set
// the flag by mistake, and a size that cannot be is no header at all.
bool plausible_extended_header(const ReadOnlyFile& file, std::uint8_t version, std::int64_t end) {
  std::array<std::uint8_t, 4> size{};
  if (!file.read_exact(HeaderSize, size.data(), size.size())) return false;
  if (version == 3) {
    const std::uint32_t n = ByteReader(size).u32be();
    return n == 6 || n == 10;
  }
  if ((size[0] | size[1] | size[2] | size[3]) & 0x80) return false;
  const std::uint32_t total = syncsafe(size.data());
  return total >= 6 && total <= end - static_cast<std::int64_t>(HeaderSize);
}

// Passes over an extended header; false when it does not fit the tag.
bool skip_extended_header(TagStream& tag, std::uint8_t version) {
  std::array<std::uint8_t, 4> size{};
  if (!tag.read(size.data(), size.size())) return false;
  if (version == 3)
    return tag.skip(ByteReader(size).u32be());        // the size leaves out its own 4 bytes
  const std::uint32_t total = syncsafe(size.data());  // version 4 counts the whole header
  return total >= 6 && tag.skip(total - 4);
}

// Whether a frame that ends at pos is followed by what may follow a frame:
// the end of the tag, padding (a zero byte) or another frame ID.
bool lands_well(const ReadOnlyFile& file, std::int64_t pos, std::int64_t end) {
  if (pos == end) return true;
  if (pos > end) return false;
  std::array<std::uint8_t, 4> id{};
  const auto want = static_cast<std::size_t>(std::min<std::int64_t>(4, end - pos));
  if (file.read_at(pos, id.data(), want) != want) return false;
  if (id[0] == 0) return true;
  if (want < 4) return false;
  return std::all_of(id.begin(), id.end(), [](std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// A player's machine data kept in comment frames, told by the description:
// normalisation, gapless and CD database figures.
bool machine_description(std::string_view description) {
  return description.starts_with("iTun") || description.starts_with("MusicMatch_") ||
         description.starts_with("Songs-DB");
}

bool is_wide(std::uint8_t encoding);

// Of the user text frames (encoding byte, description, terminator, value)
// only one kind is read: the compilation flag as writers without a TCMP frame
// of their own store it, described "TCMP" (ffmpeg) or "COMPILATION".
bool compilation_description(std::string_view data);

// The description of a comment frame (encoding byte, language, description,
// terminator, text), as UTF-8; the whole rest when there is no terminator.
std::string comment_description(std::string_view data) {
  if (data.size() <= 4) return {};
  const std::string_view rest = data.substr(4);
  if (is_wide(static_cast<std::uint8_t>(data[0]))) {
    std::size_t i = 0;
    while (i + 1 < rest.size() && (rest[i] != 0 || rest[i + 1] != 0)) i += 2;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(rest.data());
    std::size_t start = 0;
    ByteOrder order = data[0] == EncodingUtf16Be ? ByteOrder::Big : ByteOrder::Little;
    if (i >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) start = 2;
    if (i >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) start = 2, order = ByteOrder::Big;
    return utf16_bytes_to_utf8({bytes + start, i - start}, order);
  }
  return std::string(rest.substr(0, rest.find('\0')));
}

// Whether a comment frame holds a player's machine data rather than a comment
// someone wrote.
bool machine_comment(std::string_view data) {
  return machine_description(trim(comment_description(data)));
}

// Walks the frames and keeps the first bytes of every frame of the table (a
// later frame with the same ID replaces an earlier one). A frame whose size
// runs past the end of the tag, or a header cut short, ends the walk.
void walk_frames(const ReadOnlyFile& file, std::uint8_t version, std::uint8_t flags,
                 std::int64_t tag_size, RawFrames& frames) {
  const std::int64_t end = tag_size - ((flags & TagFooter) ? FooterSize : 0);
  TagStream tag(file, HeaderSize, end, version < 4 && (flags & TagUnsynchronised));
  if (version >= 3 && (flags & TagExtendedHeader) &&
      plausible_extended_header(file, version, end) && !skip_extended_header(tag, version)) {
    return;
  }

  const std::size_t id_size = version == 2 ? 3 : 4;
  const std::size_t header_size = version == 2 ? 6 : 10;
  // Encodings 2 and 3 came with version 4, but writers use them in version 3
  // tags too.
  const std::uint8_t last_encoding = version >= 3 ? EncodingUtf8 : EncodingUtf16;
  // Some writers put plain 32-bit sizes into version 4 tags; that shows at the
  // first frame whose syncsafe size leads nowhere while the plain one leads to
  // the next frame. From then on the tag is read with plain sizes.
  bool plain_sizes = false;
  std::array<std::uint8_t, 10> header{};
  std::string data;
  data.reserve(FrameDataLimit);

  while (tag.read(header.data(), header_size)) {
    // Padding (zero bytes), a footer or anything else that is no frame ends it.
    if (header[0] < 'A' || header[0] > 'Z') return;
    const std::string_view id(reinterpret_cast<const char*>(header.data()), id_size);
    std::uint32_t size;
    std::uint8_t format = 0;
    if (version == 2) {
      size = ByteReader::at(header, 3).u24be();
    } else {
      const std::uint32_t plain = ByteReader::at(header, 4).u32be();
      size = version == 3 || plain_sizes ? plain : syncsafe(&header[4]);
      format = header[9];
      if (version == 4 && !plain_sizes && size != plain) {
        const std::int64_t data_start = tag.position();
        if (!lands_well(file, data_start + size, end) &&
            lands_well(file, data_start + plain, end)) {
          plain_sizes = true;
          size = plain;
        }
      }
    }

    const std::size_t wanted = std::min<std::size_t>(size, FrameDataLimit);
    data.resize(wanted);
    if (!tag.read(data.data(), wanted) || !tag.skip(size - wanted)) return;

    // Compressed or encrypted data is no text; such frames are not stored.
    std::size_t prefix = 0;
    if (version == 3) {
      if (format & (V3Compressed | V3Encrypted)) continue;
      if (format & V3Grouped) prefix = 1;
    } else if (version == 4) {
      if (format & (V4Compressed | V4Encrypted)) continue;
      if (format & V4Grouped) prefix += 1;
      if (format & V4DataLength) prefix += 4;
    }
    if (prefix > data.size()) continue;
    data.erase(0, prefix);
    if (version == 4 && ((flags & TagUnsynchronised) || (format & V4Unsynchronised))) {
      undo_unsync(data);
    }

    for (std::size_t row = 0; row < RowCount; ++row) {
      if (id != (version == 2 ? FrameTable[row].v2 : FrameTable[row].v34)) continue;
      const auto encoding = data.empty() ? EncodingLatin : static_cast<std::uint8_t>(data[0]);
      if (encoding > last_encoding) break;
      // A later frame replaces an earlier one; but a player's machine comment
      // never replaces a comment someone wrote.
      if (row == RowComment && !frames[row].data.empty() && machine_comment(data) &&
          !machine_comment(frames[row].data)) {
        break;
      }
      if (row == RowUserCompilation && !compilation_description(data)) break;
      frames[row] = {data, size > FrameDataLimit};
      break;
    }
  }
}

bool is_wide(std::uint8_t encoding) {
  return encoding == EncodingUtf16 || encoding == EncodingUtf16Be;
}

bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }

// The first value of 16-bit text that is not empty once trimmed; values end
// at a zero unit. A byte-order mark at the start of a value sets the byte
// order and is dropped; nothing else is.
std::string first_wide_value(std::string_view bytes, ByteOrder order, bool cut) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  std::size_t i = 0;
  while (i + 1 < bytes.size()) {
    if (byte(i) == 0xFF && byte(i + 1) == 0xFE) {
      order = ByteOrder::Little;
      i += 2;
    } else if (byte(i) == 0xFE && byte(i + 1) == 0xFF) {
      order = ByteOrder::Big;
      i += 2;
    }
    std::u16string units;
    bool terminated = false;
    for (; i + 1 < bytes.size(); i += 2) {
      const auto u = static_cast<char16_t>(
          order == ByteOrder::Little ? byte(i) | (byte(i + 1) << 8) : (byte(i) << 8) | byte(i + 1));
      if (u == 0) {
        i += 2;
        terminated = true;
        break;
      }
      units.push_back(u);
    }
    // The read limit may have cut a surrogate pair in two; its first half goes.
    if (!terminated && cut && !units.empty() && is_high_surrogate(units.back())) units.pop_back();
    std::string value = trim(utf16_to_utf8(units));
    if (!value.empty()) return value;
  }
  return {};
}

// The first value of a text that is not empty once trimmed. Values are
// separated by a zero character; the text comes without its encoding byte.
std::string first_value(std::string_view text, std::uint8_t encoding, bool cut) {
  if (is_wide(encoding)) {
    return first_wide_value(text, encoding == EncodingUtf16 ? ByteOrder::Little : ByteOrder::Big,
                            cut);
  }
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t stop = text.find('\0', start);
    if (stop == std::string_view::npos) stop = text.size();
    // Only where the read limit cut the frame can a character be cut off at the end.
    const bool cut_end = cut && stop == text.size();
    const auto bytes = trim_view(text.substr(start, stop - start));
    std::string value = trim(encoding == EncodingUtf8 ? declared_utf8_to_utf8(bytes, cut_end)
                                                      : ansi_to_utf8(bytes, cut_end));
    if (!value.empty()) return value;
    start = stop + 1;
  }
  return {};
}

std::string decode_frame_text(const RawFrame& frame) {
  if (frame.data.empty()) return {};
  const std::string_view data(frame.data);
  return first_value(data.substr(1), static_cast<std::uint8_t>(data[0]), frame.cut);
}

// Comment and URL frames: encoding byte, a language code (comments only), a
// description ending in a terminator, then the value. Without a terminator the
// whole rest is taken as the value.
std::string_view described_value(std::string_view data, bool language) {
  const bool wide = is_wide(static_cast<std::uint8_t>(data[0]));
  const std::size_t skip = language ? 4 : 1;
  if (data.size() <= skip) return {};
  const std::string_view rest = data.substr(skip);
  if (wide) {
    for (std::size_t i = 0; i + 1 < rest.size(); i += 2) {
      if (rest[i] == 0 && rest[i + 1] == 0) return rest.substr(i + 2);
    }
    return rest;
  }
  const std::size_t stop = rest.find('\0');
  return stop == std::string_view::npos ? rest : rest.substr(stop + 1);
}

// The description of a user text frame as stored (after the encoding byte, up
// to its terminator); the whole rest when there is no terminator.
std::string_view user_text_description_bytes(std::string_view data) {
  const std::string_view rest = data.substr(1);
  if (!is_wide(static_cast<std::uint8_t>(data[0]))) return rest.substr(0, rest.find('\0'));
  for (std::size_t i = 0; i + 1 < rest.size(); i += 2) {
    if (rest[i] == 0 && rest[i + 1] == 0) return rest.substr(0, i);
  }
  return rest;
}

bool compilation_description(std::string_view data) {
  if (data.empty()) return false;
  const std::string description =
      first_value(user_text_description_bytes(data), static_cast<std::uint8_t>(data[0]), false);
  return equals_ignore_case_ascii(description, "TCMP") ||
         equals_ignore_case_ascii(description, "COMPILATION");
}

// The value of a user text frame; empty when its description has no terminator.
std::string decode_user_text(const RawFrame& frame) {
  if (frame.data.empty()) return {};
  const std::string_view data(frame.data);
  const std::string_view description = user_text_description_bytes(data);
  if (description.size() == data.size() - 1) return {};
  const std::size_t terminator = is_wide(static_cast<std::uint8_t>(data[0])) ? 2 : 1;
  return first_value(data.substr(1 + description.size() + terminator),
                     static_cast<std::uint8_t>(data[0]), frame.cut);
}

std::string decode_comment(const RawFrame& frame) {
  if (frame.data.empty()) return {};
  return first_value(described_value(frame.data, true), static_cast<std::uint8_t>(frame.data[0]),
                     frame.cut);
}

// The URL itself is always 8-bit text; the encoding byte covers the description.
std::string decode_url(const RawFrame& frame) {
  if (frame.data.empty()) return {};
  return first_value(described_value(frame.data, false), EncodingLatin, frame.cut);
}

// A genre reference: a number into the genre list, or RX (remix) and CR
// (cover). Empty when the text is none or the number is not in the list.
std::optional<std::string_view> genre_reference(std::string_view text) {
  if (text == "RX") return "Remix";
  if (text == "CR") return "Cover";
  if (text.empty() || text.size() > 3) return std::nullopt;
  std::size_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n < GenreCount ? GenreNames[n] : std::string_view{};
}

// "(17)" and "17" give the name from the genre list, "(17)Rock" gives Rock
// (text after the references wins), "((x" stands for the text "(x", and text
// that merely holds parentheses, "Rock (live)", stays whole.
std::string genre_text(std::string_view text) {
  if (const auto name = genre_reference(text); name && !name->empty()) return std::string(*name);
  std::string_view rest = text;
  std::string_view named;
  while (rest.size() >= 2 && rest[0] == '(') {
    if (rest[1] == '(') {
      rest.remove_prefix(1);
      break;
    }
    const std::size_t close = rest.find(')');
    if (close == std::string_view::npos) break;
    const auto name = genre_reference(rest.substr(1, close - 1));
    if (!name) break;
    if (named.empty()) named = *name;
    rest.remove_prefix(close + 1);
  }
  rest = trim_view(rest);
  return std::string(rest.empty() ? named : rest);
}

// The first n characters of UTF-8 text.
std::string first_chars(const std::string& text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == n) break;
  }
  return text.substr(0, i);
}

}  // namespace

void TID3v2::Reset() { *this = TID3v2{}; }

bool TID3v2::Read(const std::string& path) {
  Reset();
  ReadOnlyFile file;
  if (!file.open(path)) return false;
  std::array<std::uint8_t, HeaderSize> header{};
  if (!file.read_exact(0, header.data(), header.size())) return false;
  if (header[0] != 'I' || header[1] != 'D' || header[2] != '3') return true;

  TagPresent = true;
  TagVersion = header[3];
  const std::uint8_t flags = header[5];
  const std::int64_t size =
      std::int64_t{syncsafe(&header[6])} + HeaderSize + ((flags & TagFooter) ? FooterSize : 0);
  TagSize = size > file.size() ? 0 : static_cast<std::int32_t>(size);
  if (TagVersion < 2 || TagVersion > 4 || TagSize == 0) return true;

  RawFrames frames;
  try {
    walk_frames(file, TagVersion, flags, TagSize, frames);
  } catch (const std::exception&) {
    // Out of memory part-way: keep what was stored.
  }

  const auto text = [&](Row row) { return decode_frame_text(frames[row]); };
  const auto text_or = [&](Row row, Row fallback) {
    std::string value = text(row);
    return value.empty() ? text(fallback) : value;
  };
  Title = text_or(RowTitle, RowTitleFallback);
  Artist = text_or(RowArtist, RowArtistFallback);
  Album = text_or(RowAlbum, RowAlbumFallback);
  TrackFrameText = text(RowTrack);
  const auto number =
      str_to_int(std::string_view(TrackFrameText).substr(0, TrackFrameText.find('/')));
  Track = static_cast<std::uint16_t>(number.value_or(0));
  Year = text(RowYear);
  if (Year.empty()) Year = first_chars(text(RowYearFallback), 4);
  Genre = genre_text(text(RowGenre));
  Comment = decode_comment(frames[RowComment]);
  Composer = text(RowComposer);
  EncodedBy = text(RowEncodedBy);
  Copyright = text(RowCopyright);
  Language = text(RowLanguage);
  UrlLink = decode_url(frames[RowUrl]);
  SizeText = text(RowSize);
  AlbumArtist = text(RowAlbumArtist);
  const std::string compilation = text(RowCompilation);
  Compilation = compilation_from_text(
      compilation.empty() ? decode_user_text(frames[RowUserCompilation]) : compilation);
  const DiscNumber disc = disc_from_text(text(RowDisc));
  Disc = disc.number;
  DiscTotal = disc.total;
  return true;
}

std::int64_t syncsafe_leading_id3v2_size(const ReadOnlyFile& file) {
  constexpr std::size_t kHeaderSize = 10;
  std::array<std::uint8_t, kHeaderSize> h{};
  if (!file.read_exact(0, h.data(), h.size())) return 0;
  if (std::memcmp(h.data(), "ID3", 3) != 0) return 0;
  if ((h[6] | h[7] | h[8] | h[9]) & 0x80) return 0;
  std::int64_t size = (std::int64_t{h[6]} << 21 | std::int64_t{h[7]} << 14 |
                       std::int64_t{h[8]} << 7 | std::int64_t{h[9]}) +
                      std::int64_t{kHeaderSize};
  if (h[5] & 0x10) size += std::int64_t{kHeaderSize};  // a footer follows the tag
  return size <= file.size() ? size : 0;
}

}  // namespace kestrune
