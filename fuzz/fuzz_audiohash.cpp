// Fuzzes the audio hash: the walk of every container (told by the content,
// whatever the name) over any bytes. Counting the audio and hashing it read
// the file in blocks of different sizes, yet must agree on whether there is
// audio and on how many bytes it has.
#include <cstdio>
#include <cstdlib>

#include "formats/AudioHash.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kestrune::fuzz::InputFile file(".audio");
  const std::string& path = file.write(data, size);
  const auto length = kestrune::audio_length(path);
  const auto hash = kestrune::audio_hash(path);
  if (length.has_value() != hash.has_value() || (length && *length != hash->bytes)) {
    std::fprintf(stderr, "the audio length (%lld) and the hash (%lld bytes) disagree\n",
                 length ? static_cast<long long>(*length) : -1LL,
                 hash ? static_cast<long long>(hash->bytes) : -1LL);
    std::abort();
  }
  return 0;
}
