#pragma once
// The format values of a RIFF/WAVE file: the RIFF header, then a walk over
// the chunks for "fmt ", "fact" and "data", whatever lies between them.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kestrune {

// Raised by TWAVfile::Read for a header whose block align is 0: no sample count
// can be formed from it.
struct WaveFormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class TWAVfile {
 public:
  bool Valid = false;            // "RIFF", "WAVE", "fmt " and one or two channels found
  std::uint32_t FormatSize = 0;  // length field of the "fmt " chunk
  std::uint16_t FormatTag = 0;   // not examined: compressed formats pass too
  std::uint8_t Channels = 0;     // low 8 bits of the channel count
  std::uint32_t SampleRateHz = 0;
  std::uint32_t BytesPerSecond = 0;
  std::uint16_t BlockAlign = 0;
  std::uint8_t BitsPerSample = 0;  // low 8 bits
  // The "fact" chunk's count for a compressed format, else data length / BlockAlign.
  std::uint32_t SampleCount = 0;
  // Not PCM, float, A-law or mu-law (behind WAVE_FORMAT_EXTENSIBLE too).
  bool Compressed = false;
  bool HasSampleCountChunk = false;  // SampleCount came from a "fact" chunk
  std::uint32_t DataLength = 0;      // of the "data" chunk, at most what the file holds
  // Where the sample data begins: the "data" chunk's body, or right after the
  // "fmt " chunk when there is none; at most DeclaredFileSize.
  std::uint32_t HeaderSize = 0;
  std::uint32_t DeclaredFileSize = 0;  // RIFF length + 8, in 32 bits
  std::string FileName;                // path of the last valid Read

  void Reset();
  // True when the header bytes could be read; whether they were a valid header
  // is told by Valid. Throws WaveFormatError for a valid header with a block
  // align of 0 (fields stay reset); every other failure is handled inside.
  bool Read(const std::string& path);
  // Seconds: a compressed format's stated sample count over the sample rate;
  // PCM samples over the rate; compressed data without a count over the byte
  // rate; without any data length, the RIFF length over the byte rate.
  double PlayingTime() const;
};

}  // namespace kestrune
