// Fuzzes TID3v2::Read.
#include "formats/ID3v2.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kestrune::fuzz::InputFile file(".mp3");
  // Kept across calls, so a read also starts from what earlier inputs left.
  static kestrune::TID3v2 reader;
  reader.Read(file.write(data, size));
  return 0;
}
