// Fuzzes TMP4file::Read and the values derived from what it found. One
// reader serves every input, as in a run; a fresh reader must read the same
// values, so nothing of an earlier file may survive a read.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "formats/MP4file.h"
#include "fuzz_file.h"

namespace {

bool same_values(const kestrune::TMP4file& a, const kestrune::TMP4file& b) {
  return a.Valid == b.Valid && a.FileSizeBytes == b.FileSizeBytes && a.Codec == b.Codec &&
         a.Channels == b.Channels && a.SampleRateHz == b.SampleRateHz && a.Duration == b.Duration &&
         a.EsdsAverageBitrate == b.EsdsAverageBitrate && a.EsdsMaxBitrate == b.EsdsMaxBitrate &&
         a.MediaDataBytes == b.MediaDataBytes && a.Title == b.Title && a.Artist == b.Artist &&
         a.Album == b.Album && a.Year == b.Year && a.Genre == b.Genre && a.Comment == b.Comment &&
         a.Track == b.Track;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kestrune::fuzz::InputFile file(".m4a");
  static kestrune::TMP4file reused;
  const std::string& path = file.write(data, size);
  const bool reused_result = reused.Read(path);
  kestrune::TMP4file fresh;
  const bool fresh_result = fresh.Read(path);
  if (reused_result != fresh_result || !same_values(reused, fresh)) {
    std::fprintf(stderr, "a reused reader read other values than a fresh one\n");
    std::abort();
  }
  const double seconds = reused.PlayingTime();
  const auto rate = reused.AverageBitrate();
  // The media data lies inside the file, and the figures are finite and not negative.
  if (reused.MediaDataBytes < 0 || reused.MediaDataBytes > reused.FileSizeBytes ||
      !std::isfinite(seconds) || seconds < 0 || rate < 0) {
    std::fprintf(stderr, "implausible stream values\n");
    std::abort();
  }
  return 0;
}
