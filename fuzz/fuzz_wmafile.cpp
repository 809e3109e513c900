// Fuzzes TWMAfile::Read.
#include "formats/WMAfile.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kestrune::fuzz::InputFile file(".wma");
  static kestrune::TWMAfile reader;
  // An exception from Read is not caught here, so it would end the fuzz run.
  reader.Read(file.write(data, size));
  return 0;
}
