#include "formats/VorbisComment.h"

#include "formats/AlbumFields.h"
#include "platform/numbers.h"
#include "platform/text.h"

namespace kestrune::vorbiscomment {

namespace {

bool is_continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

enum Slot {
  kTitle,
  kArtist,
  kAlbum,
  kTrackNumber,
  kDate,
  kGenre,
  kComment,
  kPerformer,
  kDescription,
  kAlbumArtist,
  kAlbumArtistBlank,
  kAlbumArtistUnderscore,
  kCompilation,
  kDiscNumber,
  kDiscTotal,
  kTotalDiscs,
  kSlotCount
};
static_assert(kSlotCount == CommentFieldNames.size(), "one slot per comment name");

}  // namespace

std::u16string DecodeUtf8(std::string_view text) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t n = text.size();
  std::u16string out;
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t lead = b[i];
    if (lead < 0x80) {
      out += static_cast<char16_t>(lead);
      ++i;
      continue;
    }
    if (lead >= 0xF0) {
      // A four-byte sequence carries a character beyond U+FFFF: it becomes a
      // surrogate pair. Anything else with such a lead byte is broken.
      if (n - i < 4 || !is_continuation(b[i + 1]) || !is_continuation(b[i + 2]) ||
          !is_continuation(b[i + 3])) {
        break;
      }
      const char32_t c = (static_cast<char32_t>(lead & 0x07) << 18) |
                         (static_cast<char32_t>(b[i + 1] & 0x3F) << 12) |
                         (static_cast<char32_t>(b[i + 2] & 0x3F) << 6) | (b[i + 3] & 0x3F);
      if (c < 0x10000 || c > 0x10FFFF) break;
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      i += 4;
      continue;
    }
    // Only bit 5 of the lead byte is looked at: set means three bytes.
    if (n - i < 2) break;
    if (lead & 0x20) {
      if (!is_continuation(b[i + 1]) || n - i < 3 || !is_continuation(b[i + 2])) break;
      out += static_cast<char16_t>(((lead & 0x0F) << 12) | ((b[i + 1] & 0x3F) << 6) |
                                   (b[i + 2] & 0x3F));
      i += 3;
    } else {
      if (!is_continuation(b[i + 1])) break;
      out += static_cast<char16_t>(((lead & 0x1F) << 6) | (b[i + 1] & 0x3F));
      i += 2;
    }
  }
  return out;
}

std::int32_t TrackFromText(std::string_view text) {
  const auto slash = text.find('/');
  if (slash != std::string_view::npos) text = text.substr(0, slash);
  return str_to_int(text).value_or(0);
}

std::string_view trim_comment(std::string_view text) { return trim_view(text); }

void ParseComment(std::string_view text, VorbisTag& tag) {
  const auto eq = text.find('=');
  if (eq == std::string_view::npos) {
    // Taken as raw 8-bit text, not decoded: kept when it is UTF-8, otherwise
    // read as Windows-1252 like other 8-bit tag text.
    if (tag.vendor.empty()) tag.vendor = ansi_to_utf8(text);
    return;
  }
  // Only a-z are upper-cased; a blank before '=' makes the name unknown.
  const std::string name = upper_ascii(text.substr(0, eq));
  for (std::size_t k = 0; k < CommentFieldNames.size(); ++k) {
    if (name == CommentFieldNames[k]) {
      if (tag.repeats == Repeats::FirstWins && !tag.values[k].empty()) return;
      tag.values[k] = utf16_to_utf8(DecodeUtf8(trim_view(text.substr(eq + 1))));
      return;
    }
  }
}

CommentFields FieldsOf(const VorbisTag& tag) {
  const auto& slot = tag.values;
  CommentFields f;
  f.Title = slot[kTitle];
  f.Artist = !slot[kArtist].empty() ? slot[kArtist] : slot[kPerformer];
  f.Album = slot[kAlbum];
  f.TrackText = slot[kTrackNumber];
  f.Track = TrackFromText(f.TrackText);
  f.Date = slot[kDate];
  f.Genre = slot[kGenre];
  f.Comment = !slot[kComment].empty() ? slot[kComment] : slot[kDescription];
  f.Vendor = tag.vendor;
  for (const Slot s : {kAlbumArtist, kAlbumArtistBlank, kAlbumArtistUnderscore}) {
    if (!slot[s].empty()) {
      f.AlbumArtist = slot[s];
      break;
    }
  }
  f.Compilation = CompilationFromText(slot[kCompilation]);
  const DiscNumber disc = DiscFromText(slot[kDiscNumber]);
  f.Disc = disc.number;
  f.DiscTotal = DiscCountFromText(slot[kDiscTotal]);
  if (f.DiscTotal == 0) f.DiscTotal = DiscCountFromText(slot[kTotalDiscs]);
  if (f.DiscTotal == 0) f.DiscTotal = disc.total;
  return f;
}

}  // namespace kestrune::vorbiscomment
