#include <string>

#include "musicinfo/durations.h"
#include "musicinfo/music_info.h"

namespace kestrune {

// FLAC files (native or in Ogg) fill the fields as the Ogg branch does: the
// comment texts as they are, the date whole, the playing time rounded once.
bool Tmusicinfo::ReadFLAC(const std::string& path) {
  FLACReader.Read(path);
  return TakeFLAC();
}

bool Tmusicinfo::TakeFLAC() {
  Bitrate = std::to_string(FLACReader.AverageBitrate());
  SampleRate = std::to_string(FLACReader.SampleRateHz) + " Hz";
  DurationSeconds = whole_seconds(FLACReader.PlayingTime());
  DurationText = duration_text(DurationSeconds);
  Artist = FLACReader.Artist;
  Title = FLACReader.Title;
  Album = FLACReader.Album;
  Comment = FLACReader.Comment;
  Year = FLACReader.Date;
  Track = two_digits(FLACReader.Track);
  Genre = FLACReader.Genre;
  TagFound = !Artist.empty() || !Title.empty();
  return TagFound;
}

}  // namespace kestrune
