// Fuzzes Tmusicinfo::Read: the first input byte picks the path's ending (each
// format branch, a lower-case one, and one that reads nothing) and whether the
// MoreFormats setting is on (bit 7), the rest is the file. One record serves every input, as in a
// run; a fresh record must read the same values, so nothing of an earlier file may survive a read.
#include <array>
#include <cstdio>
#include <memory>

#include "fuzz_file.h"
#include "musicinfo/music_info.h"

namespace {

bool same_values(const kestrune::Tmusicinfo& a, const kestrune::Tmusicinfo& b) {
  return a.FileName == b.FileName && a.TagFound == b.TagFound && a.Artist == b.Artist &&
         a.Title == b.Title && a.Album == b.Album && a.Comment == b.Comment && a.Year == b.Year &&
         a.Genre == b.Genre && a.Track == b.Track && a.Bitrate == b.Bitrate &&
         a.SampleRate == b.SampleRate && a.DurationText == b.DurationText &&
         a.DurationSeconds == b.DurationSeconds && a.AlbumArtist == b.AlbumArtist &&
         a.Compilation == b.Compilation && a.Disc == b.Disc && a.DiscTotal == b.DiscTotal;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::array<const char*, 9> endings = {".mp3", ".ogg",  ".wma",  ".wav", ".MP3",
                                                     ".txt", ".flac", ".opus", ".m4a"};
  static std::array<std::unique_ptr<kestrune::fuzz::InputFile>, endings.size()> files;
  static kestrune::Tmusicinfo reused;
  if (size == 0) return 0;
  const std::size_t pick = (data[0] & 0x7F) % endings.size();
  const bool more_formats = (data[0] & 0x80) != 0;
  if (!files[pick]) files[pick] = std::make_unique<kestrune::fuzz::InputFile>(endings[pick]);
  const std::string& path = files[pick]->write(data + 1, size - 1);
  reused.MoreFormats = more_formats;
  const bool reused_result = reused.Read(path);
  kestrune::Tmusicinfo fresh;
  fresh.MoreFormats = more_formats;
  const bool fresh_result = fresh.Read(path);
  if (reused_result != fresh_result || !same_values(reused, fresh)) {
    std::fprintf(stderr, "a reused record read other values than a fresh one\n");
    std::abort();
  }
  return 0;
}
