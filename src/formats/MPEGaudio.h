#pragma once
// The MPEG audio stream of an MP3 file (MPEG 1, 2 and 2.5, Layers I to III):
// finds the first valid frame, a Xing or VBRI header in it and an encoder
// name, and from these the bit rate, sample rate and playing time. Its own tag
// readers only tell where the audio lies.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "formats/APEtag.h"
#include "formats/ID3v1.h"
#include "formats/ID3v2.h"

namespace kestrune {

// Every block the analyser reads has this size: twice the longest frame of the
// bit-rate table (MPEG 1 Layer II, 384 kbit/s, 32000 Hz, padded: 1729 bytes).
inline constexpr std::size_t ScanBlockSize = 3458;
using ScanBlock = std::array<std::uint8_t, ScanBlockSize>;

// The frame search looks at start positions 0 to this one.
inline constexpr std::size_t LastFrameSearchPosition = ScanBlockSize / 2;

// Header field values.
inline constexpr std::uint8_t MPEGVersion25 = 0;
inline constexpr std::uint8_t MPEGVersionReserved = 1;
inline constexpr std::uint8_t MPEGVersion2 = 2;
inline constexpr std::uint8_t MPEGVersion1 = 3;
inline constexpr std::uint8_t MPEGLayerReserved = 0;
inline constexpr std::uint8_t MPEGLayerIII = 1;
inline constexpr std::uint8_t MPEGLayerII = 2;
inline constexpr std::uint8_t MPEGLayerI = 3;
inline constexpr std::uint8_t MPEGChannelMono = 3;

// Xing flags word: which optional fields follow it, in this order.
inline constexpr std::uint32_t XingFramesFlag = 0x1;   // 4-byte frame count
inline constexpr std::uint32_t XingBytesFlag = 0x2;    // 4-byte byte count
inline constexpr std::uint32_t XingTocFlag = 0x4;      // 100-byte seek table
inline constexpr std::uint32_t XingQualityFlag = 0x8;  // 4-byte quality

// A VBRI header always starts this many bytes after its frame's first byte.
inline constexpr std::size_t VBRIHeaderOffset = 36;

struct VBRData {
  bool Found = false;
  std::string Tag;  // "Xing" or "VBRI"
  std::int32_t FrameCount = 0;
  std::int32_t ByteCount = 0;
  std::uint8_t Quality = 0;
  std::string EncoderVersion;  // eight characters after a Xing header; empty for VBRI
};

// One decoded frame header with its place. The defaults are the "reserved" or
// "unknown" values a reset leaves.
struct MPEGFrame {
  bool Found = false;
  std::int32_t Position = 0;  // within the block it was found in
  std::uint16_t Size = 0;     // FrameLength
  bool EmptyAfterHeader = false;
  std::array<std::uint8_t, 4> HeaderBytes{};
  std::uint8_t VersionIndex = MPEGVersionReserved;
  std::uint8_t LayerIndex = MPEGLayerReserved;
  bool CrcProtected = false;
  std::uint16_t BitrateIndex = 0;
  std::uint16_t SampleRateIndex = 3;
  bool Padded = false;
  bool PrivateBit = false;
  std::uint8_t ChannelMode = 4;
  std::uint8_t ModeExtension = 4;
  bool Copyrighted = false;
  bool Original = false;
  std::uint8_t Emphasis = 2;
};

using FrameHeaderBytes = std::span<const std::uint8_t, 4>;

// True for four bytes that can start a frame: sync bits set, no reserved
// version, layer, sample rate or emphasis, and a bit-rate index other than 0
// (free format) and 15.
bool IsFrameHeader(FrameHeaderBytes header);
// Fills HeaderBytes and the header fields of the frame from the four bytes.
void DecodeHeader(FrameHeaderBytes header, MPEGFrame& frame);

std::uint16_t FrameCoefficient(const MPEGFrame& frame);
std::uint16_t TableBitrate(const MPEGFrame& frame);     // kbit/s, 0 for reserved entries
std::uint16_t TableSampleRate(const MPEGFrame& frame);  // Hz, 0 for reserved entries
std::uint16_t PaddingSize(const MPEGFrame& frame);
// Whole bytes of the frame, padding included (0 when the tables give no rate).
std::uint16_t FrameLength(const MPEGFrame& frame);
// Where a Xing header starts, counted from the frame's first byte.
std::size_t VBRHeaderOffset(const MPEGFrame& frame);

// The Xing header at VBRHeaderOffset, else the VBRI header at VBRIHeaderOffset,
// of the frame starting at frame_start in the block; empty when neither is
// there. Only the Xing fields its flags word announces are read.
VBRData ReadVBRHeader(const ScanBlock& block, std::size_t frame_start, const MPEGFrame& frame);

// The first position from 0 to LastFrameSearchPosition holding a frame header
// followed, one frame length later and inside the block, by another. On
// success vbr receives that frame's VBR header; otherwise vbr is left alone.
MPEGFrame FindFirstFrame(const ScanBlock& block, VBRData& vbr);

// "LAME" and the four characters after it, or "GOGO", whichever starts nearest
// the end of the block, searching the start positions from 3450 down to
// 3450 - span; the empty text when neither is there.
std::string FindEncoderText(const ScanBlock& block, std::size_t span);

class TMPEGaudio {
 public:
  std::int64_t FileSizeBytes = 0;  // size of the file at the last Read
  std::string EncoderText;
  VBRData VBR;
  MPEGFrame FirstFrame;
  // Used only to find where the audio lies; the record reads the tags itself.
  TID3v1 ID3v1Reader;
  TID3v2 ID3v2Reader;
  TAPEtag APEReader;

  void Reset();
  // True when the file and its tag areas could be read, not that audio was
  // found (FirstFrame.Found says that). Without a frame everything is reset.
  // Reads at most three blocks of the audio. Never throws.
  bool Read(const std::string& path);

  std::uint16_t AverageBitrate() const;  // kbit/s
  std::uint16_t SampleRateHz() const;
  double PlayingTime() const;  // seconds

 private:
  bool Analyse(const std::string& path);
};

}  // namespace kestrune
