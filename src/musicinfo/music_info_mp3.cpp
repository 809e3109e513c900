// The MP3 branch: stream values from the MPEG analyser, tag values from the
// ID3v2 tag or, failing that, from the ID3v1 tag, then a plausibility check of
// the year.

#include "musicinfo/durations.h"
#include "musicinfo/music_info.h"
#include "platform/numbers.h"

namespace kestrune {
namespace {

constexpr std::int32_t kEarliestYear = 999;
constexpr std::int32_t kLatestYear = 2100;

}  // namespace

bool Tmusicinfo::ReadMP3(const std::string& path) {
  MPEGReader.Read(path);
  Audio = MPEGReader.FirstFrame.Found ? AudioFound::Yes : AudioFound::NoMpegFrame;
  Bitrate = std::to_string(MPEGReader.AverageBitrate());
  SampleRate = std::to_string(MPEGReader.SampleRateHz()) + " Hz";
  DurationSeconds = whole_seconds_two_step(MPEGReader.PlayingTime());
  DurationText = duration_text(DurationSeconds);

  ID3v2Reader.Read(path);
  TagFound = ID3v2Reader.TagPresent;
  if (TagFound) {
    Artist = ID3v2Reader.Artist;
    Title = ID3v2Reader.Title;
    Album = ID3v2Reader.Album;
    Year = ID3v2Reader.Year;
    Track = two_digits(ID3v2Reader.Track);
    Comment = ID3v2Reader.Comment;
    Genre = ID3v2Reader.Genre;
  }

  // An ID3v2 tag without an artist gives way to the ID3v1 tag as a whole.
  // Without an ID3v1 tag the ID3v2 values stay, although TagFound is false.
  if (!TagFound || Artist.empty()) {
    ID3v1Reader.Read(path);
    TagFound = ID3v1Reader.TagPresent;
    if (TagFound) {
      Artist = ID3v1Reader.ArtistText();
      Title = ID3v1Reader.TitleText();
      Album = ID3v1Reader.AlbumText();
      Comment = ID3v1Reader.CommentText();
      Year = ID3v1Reader.Year;
      Track = two_digits(ID3v1Reader.Track);
      Genre = ID3v1Reader.GenreText();
    }
  }

  // The album values come from the ID3v2 tag, whichever tag gave the texts
  // above (an ID3v1 tag holds none); each one it lacks is taken from an APE
  // tag, which the analyser has read to find where the audio ends.
  const TAPEtag& ape = MPEGReader.APEReader;
  const bool id3v2_disc = ID3v2Reader.Disc > 0;
  TakeAlbumValues(!ID3v2Reader.AlbumArtist.empty() ? ID3v2Reader.AlbumArtist : ape.AlbumArtist,
                  ID3v2Reader.Compilation || ape.Compilation,
                  id3v2_disc ? ID3v2Reader.Disc : ape.Disc,
                  id3v2_disc ? ID3v2Reader.DiscTotal : ape.DiscTotal);

  // Years outside 999 to 2100 are dropped. A year that is no number at all
  // ("2004-05") raises here and ends the read with every field as it is.
  if (!Year.empty()) {
    const std::int32_t year = str_to_int_or_throw(Year);
    if (year < kEarliestYear || year > kLatestYear) Year.clear();
  }
  return TagFound;
}

}  // namespace kestrune
