// Fuzzes TAPEtag::Read.
#include "formats/APEtag.h"
#include "fuzz_file.h"

// The static reader and file are reused, so every input follows an earlier read.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kestrune::fuzz::InputFile file(".mp3");
  static kestrune::TAPEtag reader;
  reader.Read(file.write(data, size));
  return 0;
}
