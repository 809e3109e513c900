#include <string>

#include "musicinfo/durations.h"
#include "musicinfo/music_info.h"

namespace kestrune {

// Opus files (.opus, or .ogg through the Ogg branch) fill the fields as the Ogg branch does: the
// comment texts as they are, the date whole, the playing time rounded once.
bool Tmusicinfo::ReadOPUS(const std::string& path) {
  OpusReader.Read(path);
  return TakeOpus();
}

bool Tmusicinfo::TakeOpus() {
  Bitrate = std::to_string(OpusReader.AverageBitrate());
  SampleRate = std::to_string(OpusReader.SampleRateHz) + " Hz";
  DurationSeconds = whole_seconds(OpusReader.PlayingTime());
  DurationText = duration_text(DurationSeconds);
  Artist = OpusReader.Artist;
  Title = OpusReader.Title;
  Album = OpusReader.Album;
  Comment = OpusReader.Comment;
  Year = OpusReader.Date;
  Track = two_digits(OpusReader.Track);
  Genre = OpusReader.Genre;
  TagFound = !Artist.empty() || !Title.empty();
  return TagFound;
}

}  // namespace kestrune
