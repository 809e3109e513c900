#include "musicinfo/durations.h"
#include "musicinfo/music_info.h"
#include "platform/numbers.h"

namespace kestrune {
// WAV files carry no tag texts here: only the stream values are taken, and the
// result is always false. A header the reader refuses with an error (block
// align 0) ends the branch before anything is copied.
bool Tmusicinfo::ReadWAV(const std::string& path) {
  Audio = AudioFound::NoWaveHeader;  // also when the header is refused with an error
  WAVReader.Read(path);
  if (WAVReader.Valid) Audio = AudioFound::Yes;
  Bitrate = "Wave File";
  SampleRate = std::to_string(WAVReader.SampleRateHz) + " Hz";
  DurationSeconds = whole_seconds(WAVReader.PlayingTime());
  DurationText = duration_text(DurationSeconds);
  TagFound = false;
  return TagFound;
}

}  // namespace kestrune
