// Fuzzes TWAVfile::Read and its playing time.
#include "formats/WAVfile.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kestrune::fuzz::InputFile file(".wav");
  static kestrune::TWAVfile reader;
  try {
    reader.Read(file.write(data, size));
  } catch (const kestrune::WaveFormatError&) {
    // The one error the reader raises, for a block align of 0.
  }
  volatile double seconds = reader.PlayingTime();
  (void)seconds;
  return 0;
}
