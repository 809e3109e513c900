#include "formats/ID3v1.h"

#include <array>
#include <optional>
#include <vector>

#include "platform/bytes.h"
#include "platform/file.h"
#include "platform/numbers.h"
#include "platform/text.h"

namespace kestrune {
namespace {

constexpr std::int64_t kTagSize = 128;
constexpr std::size_t kPlainFieldLimit = 30;  // longer values also go into the long fields
constexpr std::size_t kYearLimit = 4;
constexpr std::int64_t kTrailerSize = 15;  // six size digits and "LYRICS200"
constexpr std::string_view kLyricsBegin = "LYRICSBEGIN";
constexpr std::string_view kLyricsEnd = "LYRICS200";

std::string_view as_chars(const std::uint8_t* data, std::size_t n) {
  return {reinterpret_cast<const char*>(data), n};
}

// Removes bytes 0 to 32 at the end only; leading ones stay.
std::string_view trim_right(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
  return text;
}

// A number written as text in a Lyrics3 block; a zero byte ends the text.
std::optional<std::int32_t> lyrics_number(std::string_view text) {
  const auto zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  return str_to_int(text);
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (auto hit = text.find(from); hit != std::string_view::npos; hit = text.find(from, pos)) {
    out.append(text.substr(pos, hit - pos)).append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

// Lone carriage returns and CR LF pairs both become one CR LF; lone line feeds stay.
std::string normalise_line_breaks(std::string_view text) {
  return replace_all(replace_all(text, "\r", "\r\n"), "\r\n\n", "\r\n");
}

// 8-bit tag text; a UTF-8 sequence can only have been cut in two when the
// text reaches the end of its field.
std::string tag_text(std::string_view bytes, bool may_be_cut) {
  return ansi_to_utf8(bytes, may_be_cut);
}

// One text field: trailing bytes 0-32 go, and a value longer than the 30 bytes
// of an ID3v1 field is also kept in the long field.
void set_text(std::string_view bytes, bool fixed_field, std::string& plain,
              std::string& long_field) {
  const auto trimmed = trim_right(bytes);
  plain = tag_text(trimmed, fixed_field && trimmed.size() == bytes.size());
  if (trimmed.size() > kPlainFieldLimit) {
    long_field = plain;
  } else {
    long_field.clear();
  }
}

}  // namespace

void TID3v1::Reset() { *this = TID3v1{}; }

void TID3v1::SetTitle(std::string_view bytes, bool fixed_field) {
  set_text(bytes, fixed_field, Title, LongTitle);
}
void TID3v1::SetArtist(std::string_view bytes, bool fixed_field) {
  set_text(bytes, fixed_field, Artist, LongArtist);
}
void TID3v1::SetAlbum(std::string_view bytes, bool fixed_field) {
  set_text(bytes, fixed_field, Album, LongAlbum);
}
void TID3v1::SetComment(std::string_view bytes, bool fixed_field) {
  set_text(bytes, fixed_field, Comment, LongComment);
}
// Read from the tag's 4-byte field only.
void TID3v1::SetYear(std::string_view bytes) {
  const auto trimmed = trim_right(bytes);
  const auto kept = trimmed.substr(0, kYearLimit);
  Year = tag_text(kept, kept.size() == bytes.size());
}

bool TID3v1::Read(const std::string& path) {
  Reset();
  ReadOnlyFile file;
  if (!file.open(path)) return false;
  const std::int64_t size = file.size();

  // The tag: always the last 128 bytes.
  std::array<std::uint8_t, kTagSize> tag{};
  if (size < kTagSize || !file.read_exact(size - kTagSize, tag.data(), tag.size())) return false;
  ParseTag(tag);

  // The Lyrics3 v2.00 block ends right before the tag (or at the end of the file).
  const std::int64_t block_end = TagPresent ? size - kTagSize : size;
  const std::int64_t trailer_pos = block_end - kTrailerSize;
  std::array<std::uint8_t, kTrailerSize> trailer{};
  if (trailer_pos < 0 || !file.read_exact(trailer_pos, trailer.data(), trailer.size())) {
    return false;
  }
  if (as_chars(&trailer[6], 9) != kLyricsEnd) return true;
  LyricsSize = lyrics_number(as_chars(trailer.data(), 6)).value_or(0);
  if (LyricsSize <= 0) return true;

  // The block and everything after it: the walk's last look at a field's head
  // reaches into the size field, and a length that runs past the end of the
  // file is told from one that only runs into the size field or the tag.
  const std::int64_t begin_pos = trailer_pos - LyricsSize;
  if (begin_pos < 0) return false;
  const auto block = file.read_block(begin_pos, static_cast<std::size_t>(size - begin_pos));
  return ParseLyrics(block, static_cast<std::size_t>(trailer_pos - begin_pos));
}

void TID3v1::ParseTag(std::span<const std::uint8_t, 128> tag) {
  if (as_chars(tag.data(), 3) != "TAG") return;
  TagPresent = true;
  // ID3v1.1 puts a zero (or a blank) before a track byte at the end of the comment.
  const std::uint8_t separator = tag[125], track = tag[126];
  TagVersion = ((separator == 0 && track != 0) || (separator == 32 && track != 32)) ? 2 : 1;
  SetTitle(as_chars(&tag[3], 30), true);
  SetArtist(as_chars(&tag[33], 30), true);
  SetAlbum(as_chars(&tag[63], 30), true);
  SetYear(as_chars(&tag[93], 4));
  if (TagVersion == 2) {
    SetComment(as_chars(&tag[97], 28), true);
    Track = track;
  } else {
    SetComment(as_chars(&tag[97], 30), true);
  }
  GenreCode = tag[127];
}

bool TID3v1::ParseLyrics(std::span<const std::uint8_t> block, std::size_t size_field) {
  if (block.size() < kLyricsBegin.size()) return false;
  if (as_chars(block.data(), kLyricsBegin.size()) != kLyricsBegin) {
    LyricsSize = 0;
    return true;
  }
  LyricsPresent = true;

  // Fields: a three-letter name, a five-digit length, the value. The walk
  // normally ends at the size field, whose digits and "LY" are not a length.
  ByteReader in = ByteReader::at(block, kLyricsBegin.size());
  for (;;) {
    if (in.remaining() < 8) return false;
    const auto name = in.chars(3);
    const std::int32_t length = lyrics_number(in.chars(5)).value_or(-1);
    if (length < 0) break;
    // A value running past the end of the file is a failed read; one that
    // only runs into the size field or the tag is a damaged length: the walk
    // ends without taking it.
    if (static_cast<std::size_t>(length) > in.remaining()) return false;
    const auto before_size_field =
        static_cast<std::int64_t>(size_field) - static_cast<std::int64_t>(in.position());
    if (length > before_size_field) break;
    const auto raw = in.chars(static_cast<std::size_t>(length));

    const auto trimmed = trim_view(raw);
    if (name == "IND") {
      // Indications of which fields are present; nothing to take.
    } else if (name == "LYR") {
      Lyrics = tag_text(normalise_line_breaks(trimmed), false);
    } else if (name == "INF") {
      SetComment(trimmed, false);
    } else if (name == "AUT") {
      LyricsAuthor = tag_text(trimmed, false);
    } else if (name == "EAL") {
      SetAlbum(trimmed, false);
    } else if (name == "EAR") {
      SetArtist(trimmed, false);
    } else if (name == "ETT") {
      SetTitle(trimmed, false);
    } else if (name == "IMG") {
      ImageLink = tag_text(raw, false);
    } else {
      break;  // an unknown field: what follows cannot be trusted
    }
  }
  return true;
}

std::string TID3v1::TitleText() const { return LongTitle.empty() ? Title : LongTitle; }
std::string TID3v1::ArtistText() const { return LongArtist.empty() ? Artist : LongArtist; }
std::string TID3v1::AlbumText() const { return LongAlbum.empty() ? Album : LongAlbum; }
std::string TID3v1::CommentText() const { return LongComment.empty() ? Comment : LongComment; }
std::string TID3v1::GenreText() const {
  return GenreCode < GenreCount ? std::string(GenreNames[GenreCode]) : std::string();
}

}  // namespace kestrune
