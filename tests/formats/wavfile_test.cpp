// TWAVfile on RIFF/WAVE headers written byte by byte: the fixed-place reading,
// the validity test and the two ways of finding the playing time.

#include "formats/WAVfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/byte_builders.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

using test::le;

struct Wave {
  std::uint32_t riff_length = 36 + 1764000;
  std::uint16_t format_tag = 1;
  std::uint16_t channels = 2;
  std::uint32_t rate = 44100;
  std::uint32_t bps = 176400;
  std::uint16_t block_align = 4;
  std::uint16_t bits = 16;
  std::string fmt_extra;  // bytes after the 16 standard ones
  std::string next_id = "data";
  std::uint32_t next_length = 1764000;

  std::string bytes() const {
    return "RIFF" + le(riff_length, 4)                          // RIFF length
           + "WAVE"                                             //
           + "fmt " + le(16 + fmt_extra.size(), 4)              // fmt chunk length
           + le(format_tag, 2) + le(channels, 2) + le(rate, 4)  // tag, channels, rate
           + le(bps, 4) + le(block_align, 2) + le(bits, 2)      // bytes/s, align, bits
           + fmt_extra + next_id + le(next_length, 4)           // next chunk header
           + std::string(8, '\x10');                            // a few samples
  }
};

class WavFileTest : public testing::Test {
 protected:
  bool read(const std::string& bytes) {
    test::write_file(path_, bytes);
    return wav_.Read(path_);
  }
  test::TempDir dir_;
  std::string path_ = dir_ / "t.wav";
  TWAVfile wav_;
};

TEST_F(WavFileTest, ReadsACanonicalHeader) {
  ASSERT_TRUE(read(Wave{}.bytes()));
  EXPECT_TRUE(wav_.Valid);
  EXPECT_EQ(wav_.FormatSize, 16u);
  EXPECT_EQ(wav_.FormatTag, 1);
  EXPECT_EQ(wav_.Channels, 2);
  EXPECT_EQ(wav_.SampleRateHz, 44100u);
  EXPECT_EQ(wav_.BytesPerSecond, 176400u);
  EXPECT_EQ(wav_.BlockAlign, 4);
  EXPECT_EQ(wav_.BitsPerSample, 16);
  EXPECT_EQ(wav_.SampleCount, 441000u);
  EXPECT_EQ(wav_.HeaderSize, 44u);
  EXPECT_EQ(wav_.DeclaredFileSize, 8u + 36 + 1764000);
  EXPECT_EQ(wav_.FileName, path_);
  EXPECT_DOUBLE_EQ(wav_.PlayingTime(), 10.0);
}

TEST_F(WavFileTest, TakesTheLengthAfterTheFmtChunkWhereverThatEnds) {
  Wave w;
  w.fmt_extra = le(0, 2);  // 18-byte fmt chunk: data length at offset 42
  w.next_length = 88200;
  ASSERT_TRUE(read(w.bytes()));
  EXPECT_EQ(wav_.HeaderSize, 46u);
  EXPECT_EQ(wav_.SampleCount, 22050u);
  EXPECT_DOUBLE_EQ(wav_.PlayingTime(), 0.5);

  // A LIST chunk in front of the data: its length counts as the data length.
  w = Wave{};
  w.next_id = "LIST";
  w.next_length = 26;
  ASSERT_TRUE(read(w.bytes()));
  EXPECT_EQ(wav_.SampleCount, 6u);  // 26 / 4
  EXPECT_DOUBLE_EQ(wav_.PlayingTime(), 6.0 / 44100);
}

TEST_F(WavFileTest, WithoutADataLengthTheRiffLengthGivesTheTime) {
  Wave w;
  w.next_length = 0;
  w.riff_length = 36 + 352800;
  ASSERT_TRUE(read(w.bytes()));
  EXPECT_EQ(wav_.SampleCount, 0u);
  EXPECT_DOUBLE_EQ(wav_.PlayingTime(), 2.0);  // (352844 - 44) / 176400

  // A file that ends right after the fmt chunk has no data length either.
  ASSERT_TRUE(read(w.bytes().substr(0, 36)));
  EXPECT_TRUE(wav_.Valid);
  EXPECT_DOUBLE_EQ(wav_.PlayingTime(), 2.0);

  // A RIFF length smaller than the header cuts HeaderSize: the estimate is 0.
  w.riff_length = 20;
  ASSERT_TRUE(read(w.bytes()));
  EXPECT_EQ(wav_.DeclaredFileSize, 28u);
  EXPECT_EQ(wav_.HeaderSize, 28u);
  EXPECT_EQ(wav_.PlayingTime(), 0.0);

  // No bytes per second: no estimate.
  w = Wave{};
  w.next_length = 0;
  w.bps = 0;
  ASSERT_TRUE(read(w.bytes()));
  EXPECT_EQ(wav_.PlayingTime(), 0.0);
}

TEST_F(WavFileTest, RefusedHeadersGiveTrueWithEmptyFields) {
  auto with = [](auto change) {
    Wave w;
    change(w);
    return w.bytes();
  };
  std::string not_riff = Wave{}.bytes();
  not_riff.replace(0, 4, "RIFX");
  std::string not_wave = Wave{}.bytes();
  not_wave.replace(8, 4, "AVI ");
  std::string not_fmt = Wave{}.bytes();
  not_fmt.replace(12, 4, "fmt_");
  const std::string cases[] = {
      not_riff,
      not_wave,
      not_fmt,
      with([](Wave& w) { w.channels = 6; }),
      with([](Wave& w) { w.channels = 0; }),
      with([](Wave& w) { w.channels = 0x101; }),  // low 8 bits would be 1
  };
  for (const auto& bytes : cases) {
    ASSERT_TRUE(read(Wave{}.bytes()));
    EXPECT_TRUE(read(bytes));
    EXPECT_FALSE(wav_.Valid);
    EXPECT_EQ(wav_.SampleRateHz, 0u);
    EXPECT_EQ(wav_.FileName, "");
    EXPECT_EQ(wav_.PlayingTime(), 0.0);
  }
}

TEST_F(WavFileTest, TheFormatTagIsNotExamined) {
  Wave w;
  w.format_tag = 0x55;  // MPEG layer 3 inside RIFF
  ASSERT_TRUE(read(w.bytes()));
  EXPECT_TRUE(wav_.Valid);
  EXPECT_EQ(wav_.FormatTag, 0x55);
}

TEST_F(WavFileTest, ShortFilesGiveFalse) {
  const std::string header = Wave{}.bytes();
  for (std::size_t length : {std::size_t{0}, std::size_t{35}, std::size_t{42}}) {
    // 42 bytes: the data length at 40 starts inside the file but is cut off.
    SCOPED_TRACE(length);
    ASSERT_TRUE(read(header));
    EXPECT_FALSE(read(header.substr(0, length)));
    EXPECT_FALSE(wav_.Valid);
    EXPECT_EQ(wav_.SampleRateHz, 0u);
  }
  EXPECT_FALSE(wav_.Read(dir_ / "missing.wav"));
}

TEST_F(WavFileTest, ABlockAlignOfZeroFailsWithAnError) {
  ASSERT_TRUE(read(Wave{}.bytes()));
  Wave w;
  w.block_align = 0;
  test::write_file(path_, w.bytes());
  EXPECT_THROW(wav_.Read(path_), WaveFormatError);
  EXPECT_FALSE(wav_.Valid);
  EXPECT_EQ(wav_.SampleRateHz, 0u);
  EXPECT_EQ(wav_.FileName, "");
}

}  // namespace
}  // namespace kestrune
