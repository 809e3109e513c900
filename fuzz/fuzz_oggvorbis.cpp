// Fuzzes TOggVorbis::Read and the values derived from what it found.
#include <stdexcept>

#include "formats/OggVorbis.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kestrune::fuzz::InputFile file(".ogg");
  static kestrune::TOggVorbis reader;
  try {
    reader.Read(file.write(data, size));
  } catch (const std::runtime_error&) {
    // Only an unopenable file may raise, and the file was just written.
    std::abort();
  }
  volatile double seconds = reader.PlayingTime();
  volatile unsigned rate = reader.AverageBitrate();
  (void)seconds;
  (void)rate;
  return 0;
}
