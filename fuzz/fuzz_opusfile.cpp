// Fuzzes TOpusfile::Read and the values derived from what it found. One
// reader serves every input, as in a run; a fresh reader must read the same
// values, so nothing of an earlier file may survive a read.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "formats/Opusfile.h"
#include "fuzz_file.h"

namespace {

bool same_values(const kestrune::TOpusfile& a, const kestrune::TOpusfile& b) {
  return a.FileSizeBytes == b.FileSizeBytes && a.ID3v2Size == b.ID3v2Size &&
         a.Channels == b.Channels && a.SampleRateHz == b.SampleRateHz &&
         a.InputSampleRateHz == b.InputSampleRateHz && a.PreSkip == b.PreSkip &&
         a.Granule == b.Granule && a.AudioOffset == b.AudioOffset && a.AudioBytes == b.AudioBytes &&
         a.Title == b.Title && a.Artist == b.Artist && a.Album == b.Album && a.Track == b.Track &&
         a.Date == b.Date && a.Genre == b.Genre && a.Comment == b.Comment && a.Vendor == b.Vendor;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kestrune::fuzz::InputFile file(".opus");
  static kestrune::TOpusfile reused;
  const std::string& path = file.write(data, size);
  const bool reused_result = reused.Read(path);
  kestrune::TOpusfile fresh;
  const bool fresh_result = fresh.Read(path);
  if (reused_result != fresh_result || !same_values(reused, fresh)) {
    std::fprintf(stderr, "a reused reader read other values than a fresh one\n");
    std::abort();
  }
  const double seconds = reused.PlayingTime();
  const auto rate = reused.AverageBitrate();
  // The audio lies inside the file, and the figures are finite and not negative.
  if (reused.AudioBytes < 0 || reused.AudioBytes > reused.FileSizeBytes ||
      reused.AudioOffset > reused.FileSizeBytes || !std::isfinite(seconds) || seconds < 0 ||
      rate < 0 || (reused_result && reused.SampleRateHz != 48000)) {
    std::fprintf(stderr, "implausible stream values\n");
    std::abort();
  }
  return 0;
}
