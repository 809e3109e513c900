// The MPEG audio analyser on blocks and small files built here byte by byte.

#include "formats/MPEGaudio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/byte_builders.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

using test::le;
using Header = std::array<std::uint8_t, 4>;

// MPEG 1 Layer III, no CRC, 128 kbit/s, 44100 Hz, unpadded, joint stereo: 417 bytes.
constexpr Header kStereo128 = {0xFF, 0xFB, 0x90, 0x44};
// The same in mono.
constexpr Header kMono128 = {0xFF, 0xFB, 0x90, 0xC4};
// MPEG 1 Layer II, 384 kbit/s, 32000 Hz, padded, stereo: the longest frame, 1729 bytes.
constexpr Header kLongest = {0xFF, 0xFD, 0xEA, 0x04};
// MPEG 2 Layer III, 64 kbit/s, 22050 Hz, joint stereo: 208 bytes.
constexpr Header kMpeg2Stereo64 = {0xFF, 0xF3, 0x80, 0x44};
// MPEG 2 Layer III, 64 kbit/s, 22050 Hz, mono.
constexpr Header kMpeg2Mono64 = {0xFF, 0xF3, 0x80, 0xC4};

void put(ScanBlock& block, std::size_t at, std::string_view bytes) {
  std::memcpy(block.data() + at, bytes.data(), bytes.size());
}
void put(ScanBlock& block, std::size_t at, const Header& h) {
  std::memcpy(block.data() + at, h.data(), h.size());
}
void put_u32be(ScanBlock& block, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) block[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

MPEGFrame decoded(const Header& h) {
  MPEGFrame frame;
  DecodeHeader(h, frame);
  return frame;
}

// A block with two frames of the given header back to back from `at`.
ScanBlock two_frames_at(std::size_t at, const Header& h) {
  ScanBlock block{};
  put(block, at, h);
  put(block, at + FrameLength(decoded(h)), h);
  return block;
}

TEST(MPEGFrameHeader, FrameLengthAndRatesFollowTheTables) {
  struct Case {
    Header header;
    std::uint16_t length, bitrate, sample_rate;
  };
  const Case cases[] = {
      {kStereo128, 417, 128, 44100},
      {{0xFF, 0xFB, 0x92, 0x44}, 418, 128, 44100},   // padded: one more byte
      {kLongest, 1729, 384, 32000},                  // Layer II padding is one byte
      {kMpeg2Stereo64, 208, 64, 22050},              // 208.98 truncated
      {{0xFF, 0xF7, 0x40, 0x44}, 139, 64, 22050},    // MPEG 2 Layer I: 139.32 truncated
      {{0xFF, 0xF7, 0x42, 0x44}, 143, 64, 22050},    // Layer I padding is four bytes
      {{0xFF, 0xE3, 0x18, 0xC4}, 72, 8, 8000},       // MPEG 2.5 Layer III, 8 kbit/s
      {{0xFF, 0xFF, 0xE4, 0x44}, 448, 448, 48000},   // MPEG 1 Layer I, 448 kbit/s
      {{0xFF, 0xF5, 0xE8, 0x44}, 1440, 160, 16000},  // MPEG 2 Layer II, 160 kbit/s
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(IsFrameHeader(c.header));
    const MPEGFrame frame = decoded(c.header);
    EXPECT_EQ(FrameLength(frame), c.length) << int(c.header[1]) << " " << int(c.header[2]);
    EXPECT_EQ(TableBitrate(frame), c.bitrate);
    EXPECT_EQ(TableSampleRate(frame), c.sample_rate);
  }
}

TEST(MPEGFrameHeader, DecodesEveryField) {
  // 1111 1010: MPEG 1, Layer III, CRC follows; 1001 01 1 1: 128 kbit/s, 48000
  // Hz, padded, private; 11 10 1 0 01: mono, mode extension 2, copyright, emphasis 1.
  const MPEGFrame f = decoded({0xFF, 0xFA, 0x97, 0xE9});
  EXPECT_EQ(f.VersionIndex, MPEGVersion1);
  EXPECT_EQ(f.LayerIndex, MPEGLayerIII);
  EXPECT_TRUE(f.CrcProtected);
  EXPECT_EQ(f.BitrateIndex, 9);
  EXPECT_EQ(f.SampleRateIndex, 1);
  EXPECT_TRUE(f.Padded);
  EXPECT_TRUE(f.PrivateBit);
  EXPECT_EQ(f.ChannelMode, 3);
  EXPECT_EQ(f.ModeExtension, 2);
  EXPECT_TRUE(f.Copyrighted);
  EXPECT_FALSE(f.Original);
  EXPECT_EQ(f.Emphasis, 1);
  EXPECT_EQ(f.HeaderBytes, (Header{0xFF, 0xFA, 0x97, 0xE9}));
}

TEST(MPEGFrameHeader, RejectsBrokenSyncAndReservedValues) {
  const Header rejected[] = {
      {0xFE, 0xFB, 0x90, 0x44},  // first sync byte
      {0xFF, 0xDB, 0x90, 0x44},  // sync bits of byte 1
      {0xFF, 0xEB, 0x90, 0x44},  // version index 1 (reserved)
      {0xFF, 0xF9, 0x90, 0x44},  // layer index 0 (reserved)
      {0xFF, 0xFB, 0x00, 0x44},  // bit-rate index 0 (free format)
      {0xFF, 0xFB, 0xF0, 0x44},  // bit-rate index 15
      {0xFF, 0xFB, 0x9C, 0x44},  // sample-rate index 3
      {0xFF, 0xFB, 0x90, 0x46},  // emphasis 2
  };
  for (const auto& h : rejected) EXPECT_FALSE(IsFrameHeader(h)) << int(h[1]) << " " << int(h[2]);
  EXPECT_TRUE(IsFrameHeader(Header{0xFF, 0xFB, 0x90, 0x47}));  // emphasis 3 is allowed
}

TEST(FindFirstFrame, SearchesStartPositionsUpToHalfTheBlock) {
  struct Case {
    std::size_t at;
    bool found;
  };
  for (const auto& c : {Case{0, true}, Case{1729, true}, Case{1730, false}}) {
    VBRData vbr;
    const MPEGFrame frame = FindFirstFrame(two_frames_at(c.at, kStereo128), vbr);
    EXPECT_EQ(frame.Found, c.found) << c.at;
    if (c.found) {
      EXPECT_EQ(frame.Position, static_cast<std::int32_t>(c.at));
      EXPECT_EQ(frame.Size, 417);
    }
  }
}

TEST(FindFirstFrame, NeedsTheNextHeaderWhollyInsideTheBlock) {
  // 1725 + 1729 = 3454: the next header fills the block's last four bytes.
  VBRData vbr;
  MPEGFrame frame = FindFirstFrame(two_frames_at(1725, kLongest), vbr);
  EXPECT_TRUE(frame.Found);
  EXPECT_EQ(frame.Position, 1725);

  // 1726 + 1729 = 3455: only three bytes of the next header would fit.
  ScanBlock block{};
  put(block, 1726, kLongest);
  put(block, 3455, "\xFF\xFD\xEA");
  EXPECT_FALSE(FindFirstFrame(block, vbr).Found);
}

TEST(FindFirstFrame, SkipsASyncThatIsNotFollowedByAFrame) {
  ScanBlock block = two_frames_at(600, kStereo128);
  put(block, 10, kStereo128);                     // nothing at 10 + 417
  put(block, 200, "\xFF\xFB\x90\x44\x00\x00"sv);  // 617 is not a header start either
  VBRData vbr;
  vbr.Found = true;  // left alone when no header is in the frame
  const MPEGFrame frame = FindFirstFrame(block, vbr);
  EXPECT_EQ(frame.Position, 600);
  EXPECT_TRUE(frame.EmptyAfterHeader);
  EXPECT_FALSE(vbr.Found);  // replaced by the found frame's (empty) VBR header
}

TEST(FindFirstFrame, AcceptsAFollowingHeaderThatDiffers) {
  ScanBlock block{};
  put(block, 0, kStereo128);
  put(block, 417, kMpeg2Mono64);  // another version, rate and mode
  VBRData vbr;
  const MPEGFrame frame = FindFirstFrame(block, vbr);
  EXPECT_TRUE(frame.Found);
  EXPECT_EQ(frame.VersionIndex, MPEGVersion1);
}

TEST(FindFirstFrame, LeavesTheVbrResultAloneWhenNothingIsFound) {
  ScanBlock block{};
  VBRData vbr;
  vbr.Found = true;
  vbr.Tag = "Xing";
  EXPECT_FALSE(FindFirstFrame(block, vbr).Found);
  EXPECT_TRUE(vbr.Found);
  EXPECT_EQ(vbr.Tag, "Xing");
}

// A Xing header at `at` with the given flags and every announced field, as an
// encoder writes it: frames 1000, bytes 417000, a seek table, quality 57 and
// the encoder version "LAME3.99" right after the last field.
ScanBlock xing_block(std::size_t at, std::uint32_t flags, const Header& h = kStereo128) {
  ScanBlock block = two_frames_at(0, h);
  put(block, at, "Xing");
  put_u32be(block, at + 4, flags);
  std::size_t pos = at + 8;
  if (flags & XingFramesFlag) put_u32be(block, std::exchange(pos, pos + 4), 1000);
  if (flags & XingBytesFlag) put_u32be(block, std::exchange(pos, pos + 4), 417000);
  if (flags & XingTocFlag) {
    for (int i = 0; i < 100; ++i) block[pos++] = static_cast<std::uint8_t>(i * 2 + 1);
  }
  if (flags & XingQualityFlag) put_u32be(block, std::exchange(pos, pos + 4), 57);
  put(block, pos, "LAME3.99");
  return block;
}

TEST(XingHeader, ReadsOnlyTheFieldsTheFlagsAnnounce) {
  struct Case {
    std::uint32_t flags;
    std::int32_t frames, bytes;
    std::uint8_t quality;
  };
  const Case cases[] = {
      {0xF, 1000, 417000, 57},  // all four fields: the usual LAME header
      {0x3, 1000, 417000, 0},   // no seek table, no quality
      {0x2, 0, 417000, 0},      // bytes only: they sit where frames usually are
      {0xC, 0, 0, 57},          // seek table and quality only
      {0x0, 0, 0, 0},           // no field at all
  };
  for (const auto& c : cases) {
    VBRData vbr;
    FindFirstFrame(xing_block(36, c.flags), vbr);
    EXPECT_TRUE(vbr.Found) << c.flags;
    EXPECT_EQ(vbr.Tag, "Xing");
    EXPECT_EQ(vbr.FrameCount, c.frames) << c.flags;
    EXPECT_EQ(vbr.ByteCount, c.bytes) << c.flags;
    EXPECT_EQ(vbr.Quality, c.quality) << c.flags;
    EXPECT_EQ(vbr.EncoderVersion, "LAME3.99") << c.flags;
  }
}

TEST(XingHeader, SitsWhereTheVersionAndChannelModeSay) {
  struct Case {
    Header header;
    std::size_t offset;
  };
  for (const auto& c : {Case{kStereo128, 36}, Case{kMono128, 21}, Case{kMpeg2Stereo64, 21},
                        Case{kMpeg2Mono64, 13}}) {
    VBRData vbr;
    FindFirstFrame(xing_block(c.offset, 0xF, c.header), vbr);
    EXPECT_EQ(vbr.FrameCount, 1000) << c.offset;
  }
  // In a mono MPEG 1 frame a Xing header at 36 is not looked for.
  VBRData vbr;
  FindFirstFrame(xing_block(36, 0xF, kMono128), vbr);
  EXPECT_FALSE(vbr.Found);
}

TEST(XingHeader, ComparesTheTagExactly) {
  ScanBlock block = xing_block(36, 0xF);
  put(block, 36, "xing");
  VBRData vbr;
  FindFirstFrame(block, vbr);
  EXPECT_FALSE(vbr.Found);
}

ScanBlock vbri_block(const Header& h) {
  ScanBlock block = two_frames_at(0, h);
  put(block, 36, "VBRI");
  put(block, 40, "\x00\x01"sv);  // version
  put(block, 42, "\x04\xB0"sv);  // delay
  put(block, 44, "\x00\x4B"sv);  // quality 75
  put_u32be(block, 46, 250000);  // bytes
  put_u32be(block, 50, 600);     // frames
  return block;
}

TEST(VBRIHeader, IsFoundAt36WhateverTheChannelMode) {
  for (const Header& h : {kStereo128, kMono128, kMpeg2Mono64}) {
    VBRData vbr;
    FindFirstFrame(vbri_block(h), vbr);
    EXPECT_TRUE(vbr.Found) << int(h[1]) << " " << int(h[3]);
    EXPECT_EQ(vbr.Tag, "VBRI");
    EXPECT_EQ(vbr.Quality, 75);
    EXPECT_EQ(vbr.ByteCount, 250000);
    EXPECT_EQ(vbr.FrameCount, 600);
    EXPECT_EQ(vbr.EncoderVersion, "");
  }
}

TEST(FindEncoderText, WalksBackFromTheBlockEndOverFiveFrames) {
  struct Case {
    std::size_t at;
    std::string_view text;
    std::size_t span;
    std::string expected;
  };
  const Case cases[] = {
      {3450, "LAME3.90", 0, "LAME3.90"},  // no frame known: position 3450 only
      {3449, "LAME3.90", 0, ""},
      {1365, "LAME3.98", 2085, "LAME3.98"},  // 417-byte frame: 3450 down to 1365
      {1364, "LAME3.98", 2085, ""},
      {0, "LAME3.99", 5 * 1729, "LAME3.99"},  // the span stops at the block start
      {2000, "GOGO-1.0", 2085, "GOGO"},
      {2000, "lame3.90", 2085, ""},  // compared exactly
      {2000, "Gogo", 2085, ""},
  };
  for (const auto& c : cases) {
    ScanBlock block{};
    put(block, c.at, c.text);
    EXPECT_EQ(FindEncoderText(block, c.span), c.expected) << c.at << " " << c.text;
  }
}

TEST(FindEncoderText, TheOneNearestTheEndWins) {
  ScanBlock block{};
  put(block, 2000, "LAME3.97");
  put(block, 3000, "GOGO");
  EXPECT_EQ(FindEncoderText(block, 2085), "GOGO");
  put(block, 3100, "LAME3.96");
  EXPECT_EQ(FindEncoderText(block, 2085), "LAME3.96");
}

// An analyser as Read leaves it for a file whose first frame has this header.
TMPEGaudio analysed(const Header& h) {
  TMPEGaudio mpeg;
  DecodeHeader(h, mpeg.FirstFrame);
  mpeg.FirstFrame.Found = true;
  mpeg.FirstFrame.Size = FrameLength(mpeg.FirstFrame);
  return mpeg;
}

TEST(TMPEGaudio, AverageBitrateAndPlayingTimeFromAVbrHeader) {
  TMPEGaudio mpeg = analysed(kStereo128);
  mpeg.VBR = {true, "Xing", 1000, 417000, 0, ""};
  // (417 - 0) * 44100 / 144 / 1000 = 127.70625
  EXPECT_EQ(mpeg.AverageBitrate(), 128);
  // 144 * 1000 * 8 / 44100
  EXPECT_DOUBLE_EQ(mpeg.PlayingTime(), 1152000.0 / 44100.0);
  EXPECT_EQ(mpeg.SampleRateHz(), 44100);

  // Padding is taken off each frame's mean size: (140 - 1) * 22050 / 72 / 1000 = 42.57.
  mpeg = analysed({0xFF, 0xF3, 0x82, 0x44});
  mpeg.VBR = {true, "VBRI", 10, 1400, 0, ""};
  EXPECT_EQ(mpeg.AverageBitrate(), 43);
  EXPECT_DOUBLE_EQ(mpeg.PlayingTime(), 72.0 * 10 * 8 / 22050);

  // A damaged header cannot wrap the bit rate around.
  mpeg.VBR = {true, "Xing", 1, 2000000000, 0, ""};
  EXPECT_EQ(mpeg.AverageBitrate(), 65535);
}

TEST(TMPEGaudio, AXingHeaderWithoutByteCountKeepsTheFrameBitrate) {
  // Frames announced, bytes not (or a negative count): the playing time comes
  // from the frame count, the bit rate from the first frame.
  TMPEGaudio mpeg = analysed(kStereo128);
  for (std::int32_t bytes : {0, -5000}) {
    mpeg.VBR = {true, "Xing", 1000, bytes, 0, ""};
    EXPECT_EQ(mpeg.AverageBitrate(), 128) << bytes;
    EXPECT_DOUBLE_EQ(mpeg.PlayingTime(), 1152000.0 / 44100.0);
  }
}

TEST(TMPEGaudio, ConstantBitRateFromTheFileSize) {
  TMPEGaudio mpeg = analysed(kStereo128);
  mpeg.FileSizeBytes = 3000000;
  mpeg.ID3v1Reader.TagPresent = true;
  // (3000000 - 128) / 128 / 1000 * 8
  EXPECT_DOUBLE_EQ(mpeg.PlayingTime(), 187.492);
  EXPECT_EQ(mpeg.AverageBitrate(), 128);

  // The ID3v2 tag and the frame's position do not count as audio either.
  mpeg.ID3v2Reader.TagSize = 4096;
  mpeg.FirstFrame.Position = 1000;
  EXPECT_DOUBLE_EQ(mpeg.PlayingTime(), (3000000.0 - 128 - 4096 - 1000) / 128 / 1000 * 8);

  // Nor are an APE tag's bytes (header included) or a Lyrics3 block's (its
  // size plus the six digits and "LYRICS200").
  mpeg.APEReader.TotalSize = 20000;
  EXPECT_DOUBLE_EQ(mpeg.PlayingTime(), (3000000.0 - 128 - 4096 - 1000 - 20000) / 128 / 1000 * 8);
  mpeg.APEReader.TotalSize = 0;
  mpeg.ID3v1Reader.LyricsPresent = true;
  mpeg.ID3v1Reader.LyricsSize = 985;
  EXPECT_DOUBLE_EQ(mpeg.PlayingTime(), (3000000.0 - 128 - 4096 - 1000 - 1000) / 128 / 1000 * 8);
  mpeg.ID3v1Reader.LyricsPresent = false;

  // A VBR header with no frame count (or a negative one) is no help.
  for (std::int32_t frames : {0, -3}) {
    mpeg.VBR = {true, "Xing", frames, 417000, 0, ""};
    EXPECT_EQ(mpeg.AverageBitrate(), 128);
    EXPECT_DOUBLE_EQ(mpeg.PlayingTime(), (3000000.0 - 128 - 4096 - 1000) / 128 / 1000 * 8);
  }
}

TEST(TMPEGaudio, ResetGivesZeroesAndTheUnknownHeaderValues) {
  TMPEGaudio mpeg = analysed(kStereo128);
  mpeg.FileSizeBytes = 3000000;
  mpeg.VBR = {true, "Xing", 1000, 417000, 0, "LAME3.99"};
  mpeg.EncoderText = "LAME3.99";
  mpeg.Reset();
  EXPECT_EQ(mpeg.AverageBitrate(), 0);
  EXPECT_EQ(mpeg.SampleRateHz(), 0);
  EXPECT_EQ(mpeg.PlayingTime(), 0);
  EXPECT_FALSE(mpeg.VBR.Found);
  EXPECT_EQ(mpeg.EncoderText, "");
  EXPECT_EQ(mpeg.FirstFrame.VersionIndex, 1);
  EXPECT_EQ(mpeg.FirstFrame.SampleRateIndex, 3);
  EXPECT_EQ(mpeg.FirstFrame.ChannelMode, 4);
  EXPECT_EQ(mpeg.FirstFrame.ModeExtension, 4);
  EXPECT_EQ(mpeg.FirstFrame.Emphasis, 2);
}

// `bytes` bytes of back-to-back frames with the given header, from `start` on
// (zeros before it; the last frame cut short).
std::string frames_file(std::size_t bytes, std::size_t start = 0, const Header& h = kStereo128) {
  std::string out(bytes, '\0');
  const std::size_t length = FrameLength(decoded(h));
  for (std::size_t at = start; at + 4 <= bytes; at += length) {
    std::memcpy(out.data() + at, h.data(), 4);
  }
  return out;
}

// A minimal ID3v2.3 tag of `size` bytes in all: the header and zero padding.
std::string id3v2_tag(std::uint32_t size) {
  const std::uint32_t n = size - 10;
  return "ID3\x03\x00\x00"s + test::syncsafe32(n) +
         std::string(n, '\0');  // version 2.3.0, no flags
}

// An ID3v1 tag with only its marker and a title.
std::string id3v1_tag() { return "TAG" + std::string("Title") + std::string(120, '\0'); }

struct FileRead {
  bool result;
  TMPEGaudio mpeg;
};

FileRead read_file_bytes(const std::string& bytes) {
  test::TempDir dir;
  const std::string path = dir / "audio.mp3";
  test::write_file(path, bytes);
  FileRead r{false, {}};
  r.result = r.mpeg.Read(path);
  return r;
}

TEST(TMPEGaudioRead, SearchesFromTheEndOfTheID3v2Tag) {
  // 1000 tag bytes, 50 bytes of junk, then frames: Position counts from the tag's end.
  const auto r = read_file_bytes(id3v2_tag(1000) + frames_file(50 + 20000, 50));
  EXPECT_TRUE(r.result);
  ASSERT_TRUE(r.mpeg.FirstFrame.Found);
  EXPECT_EQ(r.mpeg.FirstFrame.Position, 50);
  EXPECT_EQ(r.mpeg.FileSizeBytes, 21050);
  EXPECT_EQ(r.mpeg.AverageBitrate(), 128);
  EXPECT_EQ(r.mpeg.SampleRateHz(), 44100);
  EXPECT_DOUBLE_EQ(r.mpeg.PlayingTime(), 20000.0 / 128 / 1000 * 8);
}

TEST(TMPEGaudioRead, TriesHalfTheFileAfterAFullBlockWithoutFrames) {
  // File of 21000 bytes with a 1000-byte ID3v2 tag: the second block starts at
  // (21000 - 1000) / 2 = 10000, where the frames begin.
  std::string bytes = id3v2_tag(1000) + frames_file(20000, 9000);
  const auto r = read_file_bytes(bytes);
  EXPECT_TRUE(r.result);
  ASSERT_TRUE(r.mpeg.FirstFrame.Found);
  EXPECT_EQ(r.mpeg.FirstFrame.Position, 0);  // within the second block
  EXPECT_DOUBLE_EQ(r.mpeg.PlayingTime(), 20000.0 / 128 / 1000 * 8);
}

TEST(TMPEGaudioRead, AShortFirstBlockIsTheOnlyOne) {
  // 3000 bytes, frames from 1800: too late for the first block, and a block
  // that is not full leads to no second one. Without a frame all is reset.
  const auto r = read_file_bytes(frames_file(3000, 1800));
  EXPECT_TRUE(r.result);
  EXPECT_FALSE(r.mpeg.FirstFrame.Found);
  EXPECT_EQ(r.mpeg.FileSizeBytes, 0);
  EXPECT_EQ(r.mpeg.AverageBitrate(), 0);
  EXPECT_EQ(r.mpeg.SampleRateHz(), 0);
  EXPECT_EQ(r.mpeg.PlayingTime(), 0);
}

TEST(TMPEGaudioRead, AFileTooShortForTheEndBlockKeepsItsFrame) {
  // No encoder text in the first block, and no room for a block at the end.
  const auto r = read_file_bytes(frames_file(1000));
  EXPECT_FALSE(r.result);
  EXPECT_TRUE(r.mpeg.FirstFrame.Found);
  EXPECT_EQ(r.mpeg.AverageBitrate(), 128);
  EXPECT_DOUBLE_EQ(r.mpeg.PlayingTime(), 1000.0 / 128 / 1000 * 8);
  EXPECT_EQ(r.mpeg.EncoderText, "");
}

TEST(TMPEGaudioRead, LooksForTheEncoderTextBeforeTheID3v1Tag) {
  // The end block lies 128 bytes earlier when the file ends in an ID3v1 tag;
  // "LAME" at its position 1365 is the farthest the search over five 417-byte
  // frames goes back.
  std::string bytes = frames_file(20000) + id3v1_tag();
  const std::size_t block_start = bytes.size() - 128 - ScanBlockSize;
  bytes.replace(block_start + 1365, 8, "LAME3.97");
  const auto r = read_file_bytes(bytes);
  EXPECT_TRUE(r.result);
  EXPECT_EQ(r.mpeg.EncoderText, "LAME3.97");
  EXPECT_TRUE(r.mpeg.ID3v1Reader.TagPresent);
  EXPECT_DOUBLE_EQ(r.mpeg.PlayingTime(), 20000.0 / 128 / 1000 * 8);
}

TEST(TMPEGaudioRead, TakesAVbrFileFromItsXingHeader) {
  std::string bytes = frames_file(20000);
  const ScanBlock xing = xing_block(36, 0xF);
  bytes.replace(0, 200, reinterpret_cast<const char*>(xing.data()), 200);
  const auto r = read_file_bytes(bytes);
  EXPECT_TRUE(r.mpeg.VBR.Found);
  EXPECT_EQ(r.mpeg.AverageBitrate(), 128);
  EXPECT_DOUBLE_EQ(r.mpeg.PlayingTime(), 1152000.0 / 44100.0);
}

TEST(TMPEGaudioRead, FailsAndResetsWhenATagReaderFails) {
  // 100 bytes of tiny frames (MPEG 2 Layer III, 8 kbit/s, 24000 Hz: 24 bytes):
  // too short for the ID3v1 and APE readers, so the audio is not looked at.
  const auto r = read_file_bytes(frames_file(100, 0, {0xFF, 0xF3, 0x14, 0xC4}));
  EXPECT_FALSE(r.result);
  EXPECT_FALSE(r.mpeg.FirstFrame.Found);

  test::TempDir dir;
  TMPEGaudio mpeg;
  EXPECT_FALSE(mpeg.Read(dir / "missing.mp3"));
  EXPECT_EQ(mpeg.AverageBitrate(), 0);
}

// An APE tag with a header (as taggers write it before an ID3v1 tag): header,
// one item of `value_size` bytes (cover art), footer.
std::string ape_tag_with_header(std::size_t value_size) {
  const std::string item =
      le(value_size, 4) + le(2, 4) + "Cover Art (Front)"s + '\0' + std::string(value_size, 'J');
  const auto part = [&](std::uint32_t flags) {
    return "APETAGEX"s + le(2000, 4) + le(item.size() + 32, 4) + le(1, 4) + le(flags, 4) +
           std::string(8, '\0');
  };
  return part(0xA0000000u) + item + part(0x80000000u);  // header flag, then "is header"
}

TEST(TMPEGaudioRead, TagsAtTheEndAreNoAudio) {
  // 3 s at 128 kbit/s, then 40 KB of cover art in an APE tag, or a Lyrics3
  // block, and an ID3v1 tag.
  const std::string audio = frames_file(48000);
  const std::string block = "LYRICSBEGIN"s + "IND00002" + "10" + "LYR00005" + "la la";
  const std::string lyrics = block + "0000" + std::to_string(block.size()) + "LYRICS200";
  for (const std::string& tail : {ape_tag_with_header(40000), lyrics}) {
    const auto r = read_file_bytes(audio + tail + id3v1_tag());
    ASSERT_TRUE(r.mpeg.FirstFrame.Found);
    EXPECT_DOUBLE_EQ(r.mpeg.PlayingTime(), 3.0) << tail.size();
  }
}

TEST(TMPEGaudioRead, OneObjectServesFileAfterFile) {
  test::TempDir dir;
  test::write_file(dir / "a.mp3", frames_file(20000));
  test::write_file(dir / "b.mp3", std::string(5000, 'x'));
  TMPEGaudio mpeg;
  EXPECT_TRUE(mpeg.Read(dir / "a.mp3"));
  EXPECT_EQ(mpeg.AverageBitrate(), 128);
  EXPECT_TRUE(mpeg.Read(dir / "b.mp3"));
  EXPECT_FALSE(mpeg.FirstFrame.Found);
  EXPECT_EQ(mpeg.AverageBitrate(), 0);
  EXPECT_EQ(mpeg.PlayingTime(), 0);
}

}  // namespace
}  // namespace kestrune
