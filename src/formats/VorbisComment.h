#pragma once
// The comment rules of every reader of Vorbis comments (Ogg Vorbis, FLAC):
// which NAME=value strings fill which field, how a value's UTF-8 is decoded,
// and the fallbacks between fields. The readers walk their own containers and
// hand each comment string to ParseComment.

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

// The fields a reader offers, after the fallbacks: PERFORMER for an empty
// ARTIST, DESCRIPTION for an empty COMMENT. Track is TrackFromText of
// TRACKNUMBER; each reader narrows it to its own field. TrackText is
// TRACKNUMBER as written.
// The album values: ALBUMARTIST, else ALBUM ARTIST, else ALBUM_ARTIST;
// COMPILATION; DISCNUMBER ("1/2" or "1"), its count from DISCTOTAL, else
// TOTALDISCS, else the part after '/'.
struct CommentFields {
  std::string Title, Artist, Album, Date, Genre, Comment, Vendor, TrackText;
  std::int32_t Track = 0;
  std::string AlbumArtist;
  bool Compilation = false;
  std::int32_t Disc = 0;
  std::int32_t DiscTotal = 0;
};
CommentFields FieldsOf(const VorbisTag& tag);

// Comment strings looked at in one comment header; real files have a few
// dozen. A count beyond it is cut, so a damaged count cannot make a walk crawl.
inline constexpr std::uint32_t MaxComments = 65536;

// Walks a comment list held in a packet (Opus, FLAC in Ogg): a 32-bit
// little-endian length and the vendor string, the count, then each comment
// with its length. Each string is looked at through its first CommentView
// bytes and passed over whole. The walk ends after the count or at the end of
// the packet, whichever comes first. Source offers read(out, n), giving how
// many bytes it read, and skip(n).
template <class Source>
void ReadCommentList(Source& in, VorbisTag& tag) {
  const auto u32 = [&](std::uint32_t& value) {
    std::uint8_t b[4] = {};
    if (in.read(b, 4) != 4) return false;
    value = ByteReader(b).u32le();
    return true;
  };
  const auto next_string = [&]() {
    std::uint32_t length = 0;
    if (!u32(length)) return false;
    std::array<char, CommentView> view{};
    const std::size_t wanted = length < view.size() ? length : view.size();
    const std::size_t got = in.read(view.data(), wanted);
    if (got < wanted) return false;  // cut off by the end of the packet
    ParseComment(trim_comment({view.data(), got}), tag);
    in.skip(length - wanted);
    return true;
  };
  if (!next_string()) return;  // the vendor string
  std::uint32_t count = 0;
  if (!u32(count)) return;
  for (std::uint32_t i = 0; i < count && i < MaxComments; ++i) {
    if (!next_string()) return;
  }
}

}  // namespace kestrune::vorbiscomment
