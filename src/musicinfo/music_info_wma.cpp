/*
 * Fills the record from a WMA file: the reader parses the header once, then its stream values are
 * formatted and its UTF-16 tag texts converted to UTF-8.
 */
#include "musicinfo/durations.h"
#include "musicinfo/music_info.h"
#include "platform/numbers.h"
#include "platform/text.h"

namespace kestrune {
bool Tmusicinfo::ReadWMA(const std::string& path) {
  WMAReader.Read(path);
  // Lossless and multichannel files are audio too, though not Valid.
  Audio = WMAReader.HeaderFound ? AudioFound::Yes : AudioFound::NoAsfHeader;
  Bitrate = std::to_string(WMAReader.AverageBitrate);
  SampleRate = std::to_string(WMAReader.SampleRateHz) + " Hz";
  DurationSeconds = whole_seconds(WMAReader.PlayingTime);
  DurationText = duration_text(DurationSeconds);
  Artist = utf16_to_utf8(WMAReader.Artist);
  Title = utf16_to_utf8(WMAReader.Title);
  Album = utf16_to_utf8(WMAReader.Album);
  Comment = utf16_to_utf8(WMAReader.Comment);
  Year = utf16_to_utf8(WMAReader.Year);
  Track = two_digits(WMAReader.Track);
  Genre = utf16_to_utf8(WMAReader.Genre);
  TakeAlbumValues(utf16_to_utf8(WMAReader.AlbumArtist), WMAReader.Compilation, WMAReader.Disc,
                  WMAReader.DiscTotal);
  // Only artist and title decide: a file with just an album or a genre has those fields filled but
  // still gives false.
  TagFound = !Artist.empty() || !Title.empty();
  return TagFound;
}

}  // namespace kestrune
