// Fuzzes TID3v1::Read (ID3v1 tag and Lyrics3 block) and its text accessors.
#include "formats/ID3v1.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kestrune::fuzz::InputFile file(".mp3");
  static kestrune::TID3v1 reader;
  reader.Read(file.write(data, size));
  std::size_t total = reader.TitleText().size() + reader.ArtistText().size() +
                      reader.AlbumText().size() + reader.CommentText().size() +
                      reader.GenreText().size();
  return total == static_cast<std::size_t>(-1) ? 1 : 0;
}
