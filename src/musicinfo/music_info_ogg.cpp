#include <string>

#include "musicinfo/durations.h"
#include "musicinfo/music_info.h"
#include "musicinfo/music_info_take.h"
#include "platform/numbers.h"

namespace kestrune {

// The Ogg reader's texts are already UTF-8 and are copied as they are; the
// date stays whole (no year check) and the playing time is rounded once.
// An .ogg file whose first stream is Opus or FLAC, not Vorbis, is read by
// those readers, whatever the MoreFormats setting: the file is an Ogg file
// like any other, and its tags are there.
bool Tmusicinfo::ReadOGG(const std::string& path) {
  if (!OggReader.Read(path)) {
    if (OpusReader.Read(path)) return TakeReader(OpusReader, OpusReader.Date);
    if (FLACReader.Read(path) && FLACReader.Ogg) return TakeReader(FLACReader, FLACReader.Date);
    FLACReader.Reset();
  }
  Bitrate = std::to_string(OggReader.AverageBitrate());
  SampleRate = std::to_string(OggReader.SampleRateHz) + " Hz";
  DurationSeconds = whole_seconds(OggReader.PlayingTime());
  DurationText = duration_text(DurationSeconds);
  Artist = OggReader.Artist;
  Title = OggReader.Title;
  Album = OggReader.Album;
  Comment = OggReader.Comment;
  Year = OggReader.Date;
  Track = two_digits(OggReader.Track);
  Genre = OggReader.Genre;
  TakeAlbumValues(OggReader.AlbumArtist, OggReader.Compilation, OggReader.Disc,
                  OggReader.DiscTotal);
  TagFound = !Artist.empty() || !Title.empty();
  return TagFound;
}

}  // namespace kestrune
