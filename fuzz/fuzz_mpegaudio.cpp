// Fuzzes TMPEGaudio::Read (with its own tag readers) and the values derived
// from what it found.
#include "formats/MPEGaudio.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kestrune::fuzz::InputFile file(".mp3");
  static kestrune::TMPEGaudio reader;
  reader.Read(file.write(data, size));
  volatile double seconds = reader.PlayingTime();
  volatile unsigned rates = reader.AverageBitrate() + reader.SampleRateHz();
  (void)seconds;
  (void)rates;
  return 0;
}
