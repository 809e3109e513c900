#pragma once
// The comments of every reader of Vorbis comments (Ogg Vorbis, Opus, FLAC):
// which NAME=value strings fill which field, how a value's UTF-8 is decoded,
// the fallbacks between fields, the fields themselves and the walk over a
// comment list. The readers find the list in their own containers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/bytes.h"

namespace kestrune::vorbiscomment {

inline constexpr std::array<std::string_view, 16> CommentFieldNames = {
    "TITLE",       "ARTIST",     "ALBUM",       "TRACKNUMBER", "DATE",         "GENRE",
    "COMMENT",     "PERFORMER",  "DESCRIPTION", "ALBUMARTIST", "ALBUM ARTIST", "ALBUM_ARTIST",
    "COMPILATION", "DISCNUMBER", "DISCTOTAL",   "TOTALDISCS"};

// Bytes of each comment string that are looked at; the rest is passed over.
inline constexpr std::size_t CommentView = 250;

// Lenient UTF-8 decoding that stops at the first broken sequence and keeps
// what came before it.
std::u16string DecodeUtf8(std::string_view bytes);

// The number before the first '/' (or of the whole text); 0 when it is not a
// whole number.
std::int32_t TrackFromText(std::string_view text);

// Which value a name that comes twice keeps.
enum class Repeats {
  LaterWins,  // a later comment replaces the value, also with an empty one
  FirstWins,  // the first non-empty value stays
};

// The comment strings gathered from one comment header.
struct VorbisTag {
  explicit VorbisTag(Repeats repeats = Repeats::LaterWins) : repeats(repeats) {}
  Repeats repeats;
  std::string vendor;
  // One value per name, in the order of CommentFieldNames. (Not "slots": Qt takes that
  // word for a macro.)
  std::array<std::string, CommentFieldNames.size()> values;
};

// Bytes 0 to 32 removed at both ends of a comment string.
std::string_view trim_comment(std::string_view text);

// One comment string, already cut to its view and trimmed: NAME=value fills
// the slot of a known name (names compare after upper-casing a-z); the first
// string without '=' is the vendor.
void ParseComment(std::string_view text, VorbisTag& tag);

// The comment model every reader of Vorbis comments shares, filled from one
// comment header after the fallbacks: PERFORMER for an empty ARTIST,
// DESCRIPTION for an empty COMMENT. The track number is each reader's own:
// it takes TrackFromText of TrackText into its own range.
struct CommentFields {
  std::string Title;
  std::string Artist;  // ARTIST, or PERFORMER when ARTIST is empty
  std::string Album;
  std::string TrackText;  // TRACKNUMBER as written
  std::string Date;       // DATE as written, not cut to a year
  std::string Genre;
  std::string Comment;  // COMMENT, or DESCRIPTION when COMMENT is empty
  std::string Vendor;   // the first string of the comment header without '='

  // The album values: ALBUMARTIST, else ALBUM ARTIST, else ALBUM_ARTIST;
  // COMPILATION; DISCNUMBER ("1/2" or "1") and its count from DISCTOTAL, else
  // TOTALDISCS, else after the '/'. Numbers are 0 when none or not positive.
  std::string AlbumArtist;
  bool Compilation = false;
  std::int32_t Disc = 0;
  std::int32_t DiscTotal = 0;

  // Every field from the comments gathered in tag.
  void TakeComments(const VorbisTag& tag);
};

// Comment strings looked at in one comment header; real files have a few
// dozen. A count beyond it is cut, so a damaged count cannot make a walk crawl.
inline constexpr std::uint32_t MaxComments = 65536;

// What a comment string cut off by the end of the data gives.
enum class CutString {
  Dropped,          // nothing: the walk ends before it
  KeptIfViewWhole,  // looked at when its first CommentView bytes are there
  Kept,             // looked at through the bytes there are
};

// Where the readers of comment lists differ. The defaults are those of a list
// in an Ogg packet of Opus or of FLAC.
struct ListRules {
  CutString cut = CutString::KeptIfViewWhole;
  // Set: a count with its top bit set means no comments, and nothing but the end
  // of the data bounds a count below it. Otherwise the count is unsigned and
  // at most MaxComments strings are looked at.
  bool signed_count = false;
};

// Walks a comment list: a 32-bit little-endian length and the vendor string,
// the count, then each comment with its length. Each string is looked at
// through its first CommentView bytes and passed over whole. The walk ends
// after the count or at the end of the data, whichever comes first. Source
// offers read(out, n) and skip(n), each giving how many bytes it took.
template <class Source>
void ReadComments(Source& in, VorbisTag& tag, ListRules rules = {}) {
  const auto u32 = [&](std::uint32_t& value) {
    std::uint8_t b[4] = {};
    if (in.read(b, 4) != 4) return false;
    value = ByteReader(b).u32le();
    return true;
  };
  // False when the data ended: nothing after it is read.
  const auto next_string = [&]() {
    std::uint32_t length = 0;
    if (!u32(length)) return false;
    std::array<std::uint8_t, CommentView> view{};
    const std::size_t wanted = length < view.size() ? length : view.size();
    const std::size_t got = in.read(view.data(), wanted);
    const bool whole = got == wanted && in.skip(length - wanted) == length - wanted;
    const bool looked_at = whole || rules.cut == CutString::Kept ||
                           (rules.cut == CutString::KeptIfViewWhole && got == wanted);
    if (looked_at)
      ParseComment(trim_comment({reinterpret_cast<const char*>(view.data()), got}), tag);
    return whole;
  };
  if (!next_string()) return;  // the vendor string
  std::uint32_t count = 0;
  if (!u32(count)) return;
  const std::uint32_t limit =
      rules.signed_count ? (count >> 31 ? 0 : count) : (count < MaxComments ? count : MaxComments);
  for (std::uint32_t i = 0; i < limit; ++i) {
    if (!next_string()) return;
  }
}

}  // namespace kestrune::vorbiscomment
