#include "formats/MPEGaudio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "platform/bytes.h"
#include "platform/file.h"
#include "platform/numbers.h"
#include "platform/text.h"

namespace kestrune {
namespace {

// kbit/s by version index, layer index and bit-rate index. MPEG 1 rows from
// ISO/IEC 11172-3, MPEG 2 rows from ISO/IEC 13818-3; MPEG 2.5 repeats MPEG 2.
// Index 0 (free format), index 15, layer 0 and the reserved version hold 0.
using BitrateRow = std::array<std::uint16_t, 16>;
constexpr BitrateRow kNoBitrates{};
constexpr BitrateRow kMpeg1LayerI = {0,   32,  64,  96,  128, 160, 192, 224,
                                     256, 288, 320, 352, 384, 416, 448, 0};
constexpr BitrateRow kMpeg1LayerII = {0,   32,  48,  56,  64,  80,  96,  112,
                                      128, 160, 192, 224, 256, 320, 384, 0};
constexpr BitrateRow kMpeg1LayerIII = {0,   32,  40,  48,  56,  64,  80,  96,
                                       112, 128, 160, 192, 224, 256, 320, 0};
constexpr BitrateRow kMpeg2LayerI = {0,   32,  48,  56,  64,  80,  96,  112,
                                     128, 144, 160, 176, 192, 224, 256, 0};
constexpr BitrateRow kMpeg2LayerIIandIII = {0,  8,  16, 24,  32,  40,  48,  56,
                                            64, 80, 96, 112, 128, 144, 160, 0};

// [version index][layer index]; layer index 1 is Layer III, 3 is Layer I.
constexpr std::array<std::array<BitrateRow, 4>, 4> kBitrates = {{
    {kNoBitrates, kMpeg2LayerIIandIII, kMpeg2LayerIIandIII, kMpeg2LayerI},  // MPEG 2.5
    {kNoBitrates, kNoBitrates, kNoBitrates, kNoBitrates},                   // reserved
    {kNoBitrates, kMpeg2LayerIIandIII, kMpeg2LayerIIandIII, kMpeg2LayerI},  // MPEG 2
    {kNoBitrates, kMpeg1LayerIII, kMpeg1LayerII, kMpeg1LayerI},             // MPEG 1
}};

// Hz by version index and sample-rate index.
constexpr std::array<std::array<std::uint16_t, 4>, 4> kSampleRates = {{
    {11025, 12000, 8000, 0},   // MPEG 2.5
    {0, 0, 0, 0},              // reserved
    {22050, 24000, 16000, 0},  // MPEG 2
    {44100, 48000, 32000, 0},  // MPEG 1
}};

// A Lyrics3 block's six size digits and "LYRICS200", which its size leaves out.
constexpr std::int64_t kLyrics3TrailerSize = 15;

// Where the encoder-text search starts: the last place eight characters fit.
constexpr std::size_t kLastEncoderTextPosition = ScanBlockSize - 8;

bool has_text(const ScanBlock& block, std::size_t at, std::string_view text) {
  return at <= block.size() && block.size() - at >= text.size() &&
         std::memcmp(block.data() + at, text.data(), text.size()) == 0;
}

FrameHeaderBytes header_at(const ScanBlock& block, std::size_t at) {
  return FrameHeaderBytes(block.data() + at, 4);
}

std::string chars_of(std::span<const std::uint8_t> bytes) {
  return ansi_to_utf8({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

VBRData read_xing(const ScanBlock& block, std::size_t at) {
  VBRData vbr;
  vbr.Found = true;
  vbr.Tag = "Xing";
  ByteReader in(block);
  in.seek(at + 4);
  // Each optional field is there only when the flags announce it.
  const std::uint32_t flags = in.u32be();
  if (flags & XingFramesFlag) vbr.FrameCount = static_cast<std::int32_t>(in.u32be());
  if (flags & XingBytesFlag) vbr.ByteCount = static_cast<std::int32_t>(in.u32be());
  if (flags & XingTocFlag) in.skip(100);
  if (flags & XingQualityFlag) vbr.Quality = static_cast<std::uint8_t>(in.u32be());
  // An encoder (LAME) puts its eight-character version right after the fields.
  const auto version = in.bytes(8);
  if (in.ok()) vbr.EncoderVersion = chars_of(version);
  return vbr;
}

VBRData read_vbri(const ScanBlock& block, std::size_t at) {
  VBRData vbr;
  vbr.Found = true;
  vbr.Tag = "VBRI";
  ByteReader in(block);
  in.seek(at + 4);
  in.skip(2);  // version
  in.skip(2);  // delay
  vbr.Quality = static_cast<std::uint8_t>(in.u16be());
  vbr.ByteCount = static_cast<std::int32_t>(in.u32be());
  vbr.FrameCount = static_cast<std::int32_t>(in.u32be());
  return vbr;
}

}  // namespace

bool IsFrameHeader(FrameHeaderBytes h) {
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
  const int version = (h[1] >> 3) & 3;
  const int layer = (h[1] >> 1) & 3;
  const int bitrate = h[2] >> 4;
  const int sample_rate = (h[2] >> 2) & 3;
  const int emphasis = h[3] & 3;
  return version != MPEGVersionReserved && layer != MPEGLayerReserved && bitrate != 0 &&
         bitrate != 15 && sample_rate != 3 && emphasis != 2;
}

void DecodeHeader(FrameHeaderBytes h, MPEGFrame& frame) {
  std::copy(h.begin(), h.end(), frame.HeaderBytes.begin());
  frame.VersionIndex = (h[1] >> 3) & 3;
  frame.LayerIndex = (h[1] >> 1) & 3;
  frame.CrcProtected = (h[1] & 1) == 0;
  frame.BitrateIndex = h[2] >> 4;
  frame.SampleRateIndex = (h[2] >> 2) & 3;
  frame.Padded = (h[2] & 2) != 0;
  frame.PrivateBit = (h[2] & 1) != 0;
  frame.ChannelMode = h[3] >> 6;
  frame.ModeExtension = (h[3] >> 4) & 3;
  frame.Copyrighted = (h[3] & 8) != 0;
  frame.Original = (h[3] & 4) != 0;
  frame.Emphasis = h[3] & 3;
}

std::uint16_t FrameCoefficient(const MPEGFrame& frame) {
  if (frame.LayerIndex == MPEGLayerI) return 48;
  if (frame.LayerIndex == MPEGLayerIII && frame.VersionIndex != MPEGVersion1) return 72;
  return 144;
}

std::uint16_t TableBitrate(const MPEGFrame& frame) {
  if (frame.VersionIndex > 3 || frame.LayerIndex > 3 || frame.BitrateIndex > 15) return 0;
  return kBitrates[frame.VersionIndex][frame.LayerIndex][frame.BitrateIndex];
}

std::uint16_t TableSampleRate(const MPEGFrame& frame) {
  if (frame.VersionIndex > 3 || frame.SampleRateIndex > 3) return 0;
  return kSampleRates[frame.VersionIndex][frame.SampleRateIndex];
}

std::uint16_t PaddingSize(const MPEGFrame& frame) {
  if (!frame.Padded) return 0;
  return frame.LayerIndex == MPEGLayerI ? 4 : 1;
}

std::uint16_t FrameLength(const MPEGFrame& frame) {
  const std::uint32_t sample_rate = TableSampleRate(frame);
  if (sample_rate == 0) return 0;
  const std::uint32_t bytes =
      std::uint32_t{FrameCoefficient(frame)} * TableBitrate(frame) * 1000 / sample_rate;
  return static_cast<std::uint16_t>(bytes + PaddingSize(frame));
}

std::size_t VBRHeaderOffset(const MPEGFrame& frame) {
  const bool mono = frame.ChannelMode == MPEGChannelMono;
  if (frame.VersionIndex == MPEGVersion1) return mono ? 21 : 36;
  return mono ? 13 : 21;
}

VBRData ReadVBRHeader(const ScanBlock& block, std::size_t frame_start, const MPEGFrame& frame) {
  const std::size_t xing = frame_start + VBRHeaderOffset(frame);
  if (has_text(block, xing, "Xing")) return read_xing(block, xing);
  // Encoders put VBRI at 36 whatever the version and channel mode.
  const std::size_t vbri = frame_start + VBRIHeaderOffset;
  if (has_text(block, vbri, "VBRI")) return read_vbri(block, vbri);
  return {};
}

MPEGFrame FindFirstFrame(const ScanBlock& block, VBRData& vbr) {
  for (std::size_t p = 0; p <= LastFrameSearchPosition; ++p) {
    if (!IsFrameHeader(header_at(block, p))) continue;
    MPEGFrame frame;
    DecodeHeader(header_at(block, p), frame);
    const std::size_t length = FrameLength(frame);
    // The next frame must start one frame length later, inside the block.
    const std::size_t next = p + length;
    if (next + 4 > block.size() || !IsFrameHeader(header_at(block, next))) continue;
    frame.Found = true;
    frame.Position = static_cast<std::int32_t>(p);
    frame.Size = static_cast<std::uint16_t>(length);
    frame.EmptyAfterHeader =
        std::all_of(block.begin() + p + 4, block.begin() + p + 10, [](auto b) { return b == 0; });
    vbr = ReadVBRHeader(block, p, frame);
    return frame;
  }
  return {};
}

std::string FindEncoderText(const ScanBlock& block, std::size_t span) {
  span = std::min(span, kLastEncoderTextPosition);
  // Walking back from the last place, the first "LAME" or "GOGO" wins. Only a
  // byte 'L' or 'G' can start either: each name is looked for at its first
  // letters, found from the end by memrchr, and the later of the two wins
  // (every place up to the last lies at least eight bytes before the block's
  // end, so the eight characters after "LAME" are always there).
  const std::uint8_t* const bytes = block.data();
  const std::size_t lowest = kLastEncoderTextPosition - span;
  const auto last_of = [&](char first, const char* name) -> std::ptrdiff_t {
    std::size_t end = kLastEncoderTextPosition + 1;  // places below end are left to look at
    while (end > lowest) {
      const void* hit = ::memrchr(bytes + lowest, first, end - lowest);
      if (!hit) break;
      const auto at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - bytes);
      if (std::memcmp(bytes + at, name, 4) == 0) return static_cast<std::ptrdiff_t>(at);
      end = at;
    }
    return -1;
  };
  const std::ptrdiff_t lame = last_of('L', "LAME");
  const std::ptrdiff_t gogo = last_of('G', "GOGO");
  if (lame < 0 && gogo < 0) return {};
  if (gogo > lame) return "GOGO";
  return chars_of(std::span<const std::uint8_t>(bytes + lame, 8));
}

void TMPEGaudio::Reset() { *this = TMPEGaudio{}; }

bool TMPEGaudio::Read(const std::string& path) {
  Reset();
  // The tag readers must all read the file before the audio is looked at.
  const bool result =
      ID3v2Reader.Read(path) && ID3v1Reader.Read(path) && APEReader.Read(path) && Analyse(path);
  if (!FirstFrame.Found) Reset();
  return result;
}

bool TMPEGaudio::Analyse(const std::string& path) {
  ReadOnlyFile file;
  if (!file.open(path)) return false;
  FileSizeBytes = file.size();

  // Bytes past the end of the file read as zero.
  ScanBlock block{};
  const auto read_block = [&](std::int64_t offset) {
    block.fill(0);
    return file.read_at(offset, block.data(), block.size());
  };

  const std::int64_t audio_start = ID3v2Reader.TagSize;
  const std::size_t first_read = read_block(audio_start);
  FirstFrame = FindFirstFrame(block, VBR);
  EncoderText = FindEncoderText(block, 5u * FirstFrame.Size);

  // No frame in a full first block: try once more at half the file (counted
  // from the start of the file, without the ID3v2 tag's length).
  if (!FirstFrame.Found && first_read == ScanBlockSize) {
    read_block((FileSizeBytes - audio_start) / 2);
    FirstFrame = FindFirstFrame(block, VBR);
  }

  if (FirstFrame.Found && EncoderText.empty()) {
    const std::int64_t end_block = FileSizeBytes - static_cast<std::int64_t>(ScanBlockSize) -
                                   (ID3v1Reader.TagPresent ? 128 : 0);
    if (end_block < 0) return false;  // too short for a block at the end
    read_block(end_block);
    EncoderText = FindEncoderText(block, 5u * FirstFrame.Size);
  }
  return true;
}

std::uint16_t TMPEGaudio::AverageBitrate() const {
  // Without a byte count (a Xing header need not announce one) the counts
  // say nothing about the bit rate; the first frame's is the best there is.
  if (!VBR.Found || VBR.FrameCount <= 0 || VBR.ByteCount <= 0) return TableBitrate(FirstFrame);
  const double coefficient = FrameCoefficient(FirstFrame);
  const double bytes_per_frame = static_cast<double>(VBR.ByteCount) / VBR.FrameCount;
  const double kbits = (bytes_per_frame - PaddingSize(FirstFrame)) * TableSampleRate(FirstFrame) /
                       coefficient / 1000.0;
  // A damaged header can give any value; keep it within the field's range.
  const double clamped = std::clamp(kbits, 0.0, double{std::numeric_limits<std::uint16_t>::max()});
  return static_cast<std::uint16_t>(round_half_even(clamped));
}

std::uint16_t TMPEGaudio::SampleRateHz() const { return TableSampleRate(FirstFrame); }

double TMPEGaudio::PlayingTime() const {
  if (!FirstFrame.Found) return 0;
  if (VBR.Found && VBR.FrameCount > 0) {
    const std::uint32_t sample_rate = TableSampleRate(FirstFrame);
    if (sample_rate == 0) return 0;
    const std::int64_t bits = std::int64_t{FrameCoefficient(FirstFrame)} * VBR.FrameCount * 8;
    return static_cast<double>(bits) / sample_rate;
  }
  const std::uint16_t bitrate = TableBitrate(FirstFrame);
  if (bitrate == 0) return 0;
  // An APE tag (cover art and all) or a Lyrics3 block before the ID3v1 tag
  // is no sound either.
  const std::int64_t lyrics3 =
      ID3v1Reader.LyricsPresent ? std::int64_t{ID3v1Reader.LyricsSize} + kLyrics3TrailerSize : 0;
  std::int64_t audio_bytes = FileSizeBytes - ID3v2Reader.TagSize -
                             (ID3v1Reader.TagPresent ? 128 : 0) - APEReader.TotalSize - lyrics3 -
                             FirstFrame.Position;
  // A frame found in the second block counts from that block, so a large tag
  // could make this negative; no audio is then no time.
  audio_bytes = std::max<std::int64_t>(audio_bytes, 0);
  return static_cast<double>(audio_bytes) / bitrate / 1000.0 * 8.0;
}

}  // namespace kestrune
