#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "musicinfo/music_info.h"
#include "platform/numbers.h"

namespace kestrune {

// The Ogg reader's texts are already UTF-8 and are copied as they are; the
// date stays whole (no year check) and the playing time is rounded once.
bool Tmusicinfo::ReadOGG(const std::string& path) {
  OggReader.Read(path);
  Bitrate = std::to_string(OggReader.AverageBitrate());
  SampleRate = std::to_string(OggReader.SampleRateHz) + " Hz";
  // A granule position past 32 bits can exceed what DurationSeconds holds.
  const double seconds =
      std::min(OggReader.PlayingTime(), double{std::numeric_limits<std::int32_t>::max()});
  DurationSeconds = static_cast<std::int32_t>(round_half_even(seconds));
  DurationText = duration_text(DurationSeconds);
  Artist = OggReader.Artist;
  Title = OggReader.Title;
  Album = OggReader.Album;
  Comment = OggReader.Comment;
  Year = OggReader.Date;
  Track = two_digits(OggReader.Track);
  Genre = OggReader.Genre;
  TagFound = !Artist.empty() || !Title.empty();
  return TagFound;
}

}  // namespace kestrune
