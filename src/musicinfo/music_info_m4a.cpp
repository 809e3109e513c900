#include <string>

#include "musicinfo/durations.h"
#include "musicinfo/music_info.h"

namespace kestrune {

// MP4 audio fills the fields as the other branches do. The reader's year is
// already the first four digits of the date the writer stored.
bool Tmusicinfo::ReadM4A(const std::string& path) {
  MP4Reader.Read(path);
  Bitrate = std::to_string(MP4Reader.AverageBitrate());
  SampleRate = std::to_string(MP4Reader.SampleRateHz) + " Hz";
  DurationSeconds = whole_seconds(MP4Reader.PlayingTime());
  DurationText = duration_text(DurationSeconds);
  Artist = MP4Reader.Artist;
  Title = MP4Reader.Title;
  Album = MP4Reader.Album;
  Comment = MP4Reader.Comment;
  Year = MP4Reader.Year;
  Track = two_digits(MP4Reader.Track);
  Genre = MP4Reader.Genre;
  TagFound = !Artist.empty() || !Title.empty();
  return TagFound;
}

}  // namespace kestrune
