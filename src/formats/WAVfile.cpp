#include "formats/WAVfile.h"

#include <array>
#include <string_view>

#include "platform/file.h"

namespace kestrune {
namespace {

// The first 36 bytes of the file, then the length of the chunk after "fmt ".
struct WaveHeader {
  std::array<std::uint8_t, 36> head{};
  std::uint32_t data_length = 0;

  std::string_view id(std::size_t offset) const {
    return {reinterpret_cast<const char*>(head.data()) + offset, 4};
  }
  std::uint16_t u16(std::size_t offset) const {
    return static_cast<std::uint16_t>(head[offset] | (head[offset + 1] << 8));
  }
  std::uint32_t u32(std::size_t offset) const {
    return static_cast<std::uint32_t>(head[offset]) |
           (static_cast<std::uint32_t>(head[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(head[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(head[offset + 3]) << 24);
  }
  std::uint32_t riff_length() const { return u32(4); }
  std::uint32_t format_size() const { return u32(16); }
  std::uint16_t format_tag() const { return u16(20); }
  std::uint16_t channels() const { return u16(22); }
  std::uint32_t sample_rate() const { return u32(24); }
  std::uint32_t bytes_per_second() const { return u32(28); }
  std::uint16_t block_align() const { return u16(32); }
  std::uint16_t bits_per_sample() const { return u16(34); }
};

std::uint32_t u32le(const std::uint8_t* b) {
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

bool ReadWaveHeader(const std::string& path, WaveHeader& header) {
  ReadOnlyFile file;
  if (!file.open(path)) return false;
  if (!file.read_exact(0, header.head.data(), header.head.size())) return false;
  // The length of the chunk after "fmt ", when its place starts inside the file.
  const std::uint32_t at = header.format_size() + 24;  // wraps in 32 bits
  if (at < file.size()) {
    std::uint8_t b[4];
    if (!file.read_exact(at, b, sizeof b)) return false;
    header.data_length = u32le(b);
  }
  return true;
}

bool IsValidWaveHeader(const WaveHeader& header) {
  return header.id(0) == "RIFF" && header.id(8) == "WAVE" && header.id(12) == "fmt " &&
         (header.channels() == 1 || header.channels() == 2);
}

}  // namespace

void TWAVfile::Reset() {
  Valid = false;
  FormatSize = 0;
  FormatTag = 0;
  Channels = 0;
  SampleRateHz = 0;
  BytesPerSecond = 0;
  BlockAlign = 0;
  BitsPerSample = 0;
  SampleCount = 0;
  HeaderSize = 0;
  DeclaredFileSize = 0;
  FileName.clear();
}

bool TWAVfile::Read(const std::string& path) {
  Reset();
  WaveHeader header;
  if (!ReadWaveHeader(path, header)) return false;
  if (!IsValidWaveHeader(header)) return true;
  if (header.block_align() == 0) {
    throw WaveFormatError("WAV header with a block align of 0: " + path);
  }
  Valid = true;
  FormatSize = header.format_size();
  FormatTag = header.format_tag();
  Channels = static_cast<std::uint8_t>(header.channels() & 0xFF);
  SampleRateHz = header.sample_rate();
  BytesPerSecond = header.bytes_per_second();
  BlockAlign = header.block_align();
  BitsPerSample = static_cast<std::uint8_t>(header.bits_per_sample() & 0xFF);
  SampleCount = header.data_length / BlockAlign;
  // Sums in 32 bits, as the header's own fields are.
  HeaderSize = FormatSize + 28;
  DeclaredFileSize = header.riff_length() + 8;
  if (DeclaredFileSize < HeaderSize) HeaderSize = DeclaredFileSize;
  FileName = path;
  return true;
}

double TWAVfile::PlayingTime() const {
  if (!Valid) return 0;
  if (SampleCount > 0) {
    return SampleRateHz > 0 ? static_cast<double>(SampleCount) / SampleRateHz : 0;
  }
  if (BytesPerSecond == 0) return 0;
  return static_cast<double>(DeclaredFileSize - HeaderSize) / BytesPerSecond;
}

}  // namespace kestrune
