#include "formats/WAVfile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/bytes.h"
#include "platform/file.h"

namespace kestrune {
namespace {

// Format tags with one sample frame in every block: the data length over the
// block align gives the samples. A-law and mu-law are companded, one byte a
// sample, but laid out like PCM, whatever byte rate the header states. Every
// other format is compressed and states its sample count in a "fact" chunk.
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatALaw = 6;
constexpr std::uint16_t kFormatMuLaw = 7;
// WAVE_FORMAT_EXTENSIBLE: the real format tag opens the SubFormat GUID.
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr std::size_t kSubFormatOffset = 24;  // within the "fmt " chunk's data

// A file holds a handful of chunks; the walk gives up after this many.
constexpr int kMaxChunks = 4096;

// The first 36 bytes of the file (the RIFF header and, in a canonical file,
// the "fmt " chunk), then what the chunk walk found.
struct WaveHeader {
  std::array<std::uint8_t, 36> head{};
  bool has_format = false;
  std::int64_t format_end = 0;  // file offset after the "fmt " chunk's data
  std::uint32_t format_size = 0;
  std::array<std::uint8_t, 40> format{};  // the first bytes of the "fmt " chunk's data
  std::uint32_t fact_samples = 0;         // 0 when there is no "fact" chunk
  bool has_data = false;
  std::int64_t data_start = 0;
  std::uint32_t data_length = 0;  // limited to the bytes in the file

  std::string_view id(std::size_t offset) const {
    return {reinterpret_cast<const char*>(head.data()) + offset, 4};
  }
  std::uint32_t riff_length() const { return ByteReader::at(head, 4).u32le(); }
  std::uint16_t format_tag() const { return ByteReader::at(format, 0).u16le(); }
  std::uint16_t channels() const { return ByteReader::at(format, 2).u16le(); }
  std::uint32_t sample_rate() const { return ByteReader::at(format, 4).u32le(); }
  std::uint32_t bytes_per_second() const { return ByteReader::at(format, 8).u32le(); }
  std::uint16_t block_align() const { return ByteReader::at(format, 12).u16le(); }
  std::uint16_t bits_per_sample() const { return ByteReader::at(format, 14).u16le(); }
  // The format the samples are in, looked up behind WAVE_FORMAT_EXTENSIBLE.
  std::uint16_t sample_format() const {
    if (format_tag() == kFormatExtensible && format_size >= kSubFormatOffset + 2) {
      return ByteReader::at(format, kSubFormatOffset).u16le();
    }
    return format_tag();
  }
  bool compressed() const {
    switch (sample_format()) {
      case kFormatPcm:
      case kFormatFloat:
      case kFormatALaw:
      case kFormatMuLaw:
        return false;
      default:
        return true;
    }
  }
};

// Walks the chunks after "WAVE" for "fmt ", "fact" and "data", whatever else
// lies between (LIST, JUNK, bext ...). Sizes are checked against the file and
// odd sizes padded to even. The data length is limited to the bytes actually
// there: streamed output leaves 0 or 0xFFFFFFFF in it. False on a chunk header
// cut off by the end of the file or a failed read.
bool WalkChunks(const ReadOnlyFile& file, WaveHeader& header) {
  const std::int64_t size = file.size();
  std::int64_t pos = 12;
  for (int n = 0; n < kMaxChunks && pos < size && !(header.has_format && header.has_data); ++n) {
    std::uint8_t chunk[8];
    // Only a length field that begins inside the file and is cut off is an
    // error; a file that ends within a chunk ID just ends the walk.
    if (size - pos < 8) return size - pos <= 4;
    if (!file.read_exact(pos, chunk, sizeof chunk)) return false;
    const std::string_view id(reinterpret_cast<const char*>(chunk), 4);
    const std::uint32_t length = ByteReader::at(chunk, 4).u32le();
    const std::int64_t body = pos + 8;
    const std::int64_t available = size - body;
    if (id == "data" && !header.has_data) {
      header.has_data = true;
      header.data_start = body;
      header.data_length =
          length == 0 || length > available
              ? static_cast<std::uint32_t>(std::min<std::int64_t>(available, UINT32_MAX))
              : length;
    } else if (id == "fmt " && !header.has_format) {
      header.has_format = true;
      header.format_size = length;
      header.format_end = body + length;
      file.read_at(body, header.format.data(),
                   static_cast<std::size_t>(std::min<std::int64_t>(
                       std::min<std::int64_t>(length, header.format.size()), available)));
    } else if (id == "fact" && length >= 4) {
      std::uint8_t count[4];
      if (file.read_exact(body, count, sizeof count))
        header.fact_samples = ByteReader(count).u32le();
    }
    if (length > available) break;  // a chunk past the end: nothing after it
    pos = body + length + (length & 1);
  }
  return true;
}

bool ReadWaveHeader(const std::string& path, WaveHeader& header) {
  ReadOnlyFile file;
  if (!file.open(path)) return false;
  if (!file.read_exact(0, header.head.data(), header.head.size())) return false;
  return WalkChunks(file, header);
}

bool IsValidWaveHeader(const WaveHeader& header) {
  return header.id(0) == "RIFF" && header.id(8) == "WAVE" && header.has_format &&
         (header.channels() == 1 || header.channels() == 2);
}

}  // namespace

void TWAVfile::Reset() { *this = TWAVfile{}; }

bool TWAVfile::Read(const std::string& path) {
  Reset();
  WaveHeader header;
  if (!ReadWaveHeader(path, header)) return false;
  if (!IsValidWaveHeader(header)) return true;
  if (header.block_align() == 0) {
    throw WaveFormatError("WAV header with a block align of 0: " + path);
  }
  Valid = true;
  FormatSize = header.format_size;
  FormatTag = header.format_tag();
  Channels = static_cast<std::uint8_t>(header.channels() & 0xFF);
  SampleRateHz = header.sample_rate();
  BytesPerSecond = header.bytes_per_second();
  BlockAlign = header.block_align();
  BitsPerSample = static_cast<std::uint8_t>(header.bits_per_sample() & 0xFF);
  Compressed = header.compressed();
  DataLength = header.data_length;
  // A compressed format's blocks hold a number of samples the block align does
  // not tell; its "fact" chunk states the count.
  SampleCount =
      Compressed && header.fact_samples > 0 ? header.fact_samples : header.data_length / BlockAlign;
  HasSampleCountChunk = Compressed && header.fact_samples > 0;
  // Where the sample data begins: the "data" chunk's body, or where it would
  // begin right after the "fmt " chunk. Sums in 32 bits, as the fields are.
  HeaderSize = header.has_data ? static_cast<std::uint32_t>(header.data_start)
                               : static_cast<std::uint32_t>(header.format_end) + 8;
  DeclaredFileSize = header.riff_length() + 8;
  if (DeclaredFileSize < HeaderSize) HeaderSize = DeclaredFileSize;
  FileName = path;
  return true;
}

double TWAVfile::PlayingTime() const {
  if (!Valid) return 0;
  if (HasSampleCountChunk || (SampleCount > 0 && !Compressed)) {
    return SampleRateHz > 0 ? static_cast<double>(SampleCount) / SampleRateHz : 0;
  }
  if (BytesPerSecond == 0) return 0;
  // Compressed data without a sample count: its length over the byte rate.
  if (DataLength > 0) return static_cast<double>(DataLength) / BytesPerSecond;
  return static_cast<double>(DeclaredFileSize - HeaderSize) / BytesPerSecond;
}

}  // namespace kestrune
