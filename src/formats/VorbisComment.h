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

namespace kestrune::vorbiscomment {

inline constexpr std::array<std::string_view, 9> CommentFieldNames = {
    "TITLE", "ARTIST",  "ALBUM",     "TRACKNUMBER", "DATE",
    "GENRE", "COMMENT", "PERFORMER", "DESCRIPTION"};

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

// One comment string, already cut to its view and trimmed: NAME=value fills
// the slot of a known name (names compare after upper-casing a-z); the first
// string without '=' is the vendor.
void ParseComment(std::string_view text, VorbisTag& tag);

// The fields a reader offers, after the fallbacks: PERFORMER for an empty
// ARTIST, DESCRIPTION for an empty COMMENT. Track is TrackFromText of
// TRACKNUMBER; each reader narrows it to its own field.
struct CommentFields {
  std::string Title, Artist, Album, Date, Genre, Comment, Vendor;
  std::int32_t Track = 0;
};
CommentFields FieldsOf(const VorbisTag& tag);

}  // namespace kestrune::vorbiscomment
