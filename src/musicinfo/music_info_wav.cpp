#include <limits>

#include "musicinfo/music_info.h"
#include "platform/numbers.h"

namespace kestrune {
namespace {

// Rounded once, an exact half to the even neighbour. A time beyond the range of
// DurationSeconds is a failure, not a wrapped number.
std::int32_t whole_seconds(double seconds) {
  const std::int64_t s = round_half_even(seconds);
  if (s < std::numeric_limits<std::int32_t>::min() ||
      s > std::numeric_limits<std::int32_t>::max()) {
    throw ConversionError("playing time out of range");
  }
  return static_cast<std::int32_t>(s);
}

}  // namespace

// WAV files carry no tag texts here: only the stream values are taken, and the
// result is always false. A header the reader refuses with an error (block
// align 0) ends the branch before anything is copied.
bool Tmusicinfo::ReadWAV(const std::string& path) {
  WAVReader.Read(path);
  Bitrate = "Wave File";
  SampleRate = std::to_string(WAVReader.SampleRateHz) + " Hz";
  DurationSeconds = whole_seconds(WAVReader.PlayingTime());
  DurationText = duration_text(DurationSeconds);
  TagFound = false;
  return TagFound;
}

}  // namespace kestrune
