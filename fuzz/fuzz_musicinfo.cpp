// Fuzzes Tmusicinfo::Read: the first input byte picks the path's ending (each
// format branch, a lower-case one, and one that reads nothing), the rest is
// the file.
#include <array>
#include <memory>

#include "fuzz_file.h"
#include "musicinfo/music_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::array<const char*, 6> endings = {".mp3", ".ogg", ".wma",
                                                     ".wav", ".MP3", ".txt"};
  static std::array<std::unique_ptr<kestrune::fuzz::InputFile>, endings.size()> files;
  static kestrune::Tmusicinfo music_info;
  if (size == 0) return 0;
  std::size_t pick = data[0] % endings.size();
  if (!files[pick]) files[pick] = std::make_unique<kestrune::fuzz::InputFile>(endings[pick]);
  music_info.Read(files[pick]->write(data + 1, size - 1));
  return 0;
}
