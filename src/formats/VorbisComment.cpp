/*
 * Turns comment strings into fields in two steps. ParseComment stores each value in the tag under
 * its name's index, and TakeComments, run after the whole list is gathered, settles the fallbacks.
 * Because of that split, ARTIST beats PERFORMER whichever comes first in the file.
 */
#include "formats/VorbisComment.h"

#include "formats/AlbumFields.h"
#include "platform/numbers.h"
#include "platform/text.h"

namespace kestrune::vorbiscomment {

namespace {

// These values index VorbisTag::values, so their order must match CommentFieldNames; the assertion
// below compares only the counts.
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

std::u16string DecodeUtf8(std::string_view text) { return utf8_to_utf16(text, Utf8Rules::Loose); }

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
      // Only a non-empty value blocks a later one: "TITLE=" then "TITLE=A" keeps "A" here.
      if (tag.repeats == Repeats::FirstWins && !tag.values[k].empty()) return;
      // Only the first '=' splits, so "COMMENT=a=b" stores "a=b". A character cut in half by the
      // CommentView limit is dropped in decoding.
      tag.values[k] = utf16_to_utf8(DecodeUtf8(trim_view(text.substr(eq + 1))));
      return;
    }
  }
}

void CommentFields::TakeComments(const VorbisTag& tag) {
  const auto& slot = tag.values;
  Title = slot[kTitle];
  Artist = !slot[kArtist].empty() ? slot[kArtist] : slot[kPerformer];
  Album = slot[kAlbum];
  TrackText = slot[kTrackNumber];
  Date = slot[kDate];
  Genre = slot[kGenre];
  Comment = !slot[kComment].empty() ? slot[kComment] : slot[kDescription];
  Vendor = tag.vendor;
  // Cleared first because the loop assigns only when it finds a non-empty slot; an old value would
  // otherwise survive.
  AlbumArtist.clear();
  for (const Slot s : {kAlbumArtist, kAlbumArtistBlank, kAlbumArtistUnderscore}) {
    if (!slot[s].empty()) {
      AlbumArtist = slot[s];
      break;
    }
  }
  Compilation = compilation_from_text(slot[kCompilation]);
  const DiscNumber disc = disc_from_text(slot[kDiscNumber]);
  Disc = disc.number;
  DiscTotal = DiscCountFromText(slot[kDiscTotal]);
  // The separate totals go before the one in DISCNUMBER: "1/2" with a DISCTOTAL of 3 gives 3, and
  // 2 when neither total is usable.
  if (DiscTotal == 0) DiscTotal = DiscCountFromText(slot[kTotalDiscs]);
  if (DiscTotal == 0) DiscTotal = disc.total;
}

}  // namespace kestrune::vorbiscomment
