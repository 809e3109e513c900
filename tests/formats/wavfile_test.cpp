// TWAVfile on RIFF/WAVE headers written byte by byte: the fixed-place reading,
// the validity test and the two ways of finding the playing time.

#include "formats/WAVfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/byte_builders.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

using test::le;
using namespace std::literals;

// One chunk: ID, length, body and a pad byte after an odd length.
std::string chunk(std::string_view id, std::string_view body) {
  return std::string(id) + le(body.size(), 4) + std::string(body) +
         std::string(body.size() % 2, '\0');
}

struct Wave {
  std::uint32_t riff_length = 36 + 1764000;
  std::string before_fmt;  // whole chunks between "WAVE" and "fmt "
  std::uint16_t format_tag = 1;
  std::uint16_t channels = 2;
  std::uint32_t rate = 44100;
  std::uint32_t bps = 176400;
  std::uint16_t block_align = 4;
  std::uint16_t bits = 16;
  std::string fmt_extra;  // bytes after the 16 standard ones
  std::string between;    // whole chunks between "fmt " and the next chunk
  std::string next_id = "data";
  std::uint32_t next_length = 1764000;
  // Bytes that follow the next chunk's header; as many as its length says
  // unless given.
  std::optional<std::size_t> data_bytes;

  std::string bytes() const {
    return "RIFF" + le(riff_length, 4)                               // RIFF length
           + "WAVE" + before_fmt                                     //
           + "fmt " + le(16 + fmt_extra.size(), 4)                   // fmt chunk length
           + le(format_tag, 2) + le(channels, 2) + le(rate, 4)       // tag, channels, rate
           + le(bps, 4) + le(block_align, 2) + le(bits, 2)           // bytes/s, align, bits
           + fmt_extra + between + next_id + le(next_length, 4)      // next chunk header
           + std::string(data_bytes.value_or(next_length), '\x10');  // the samples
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

TEST_F(WavFileTest, FindsTheDataChunkWhateverComesBetween) {
  // An 18-byte fmt chunk: the data starts at 46.
  Wave w;
  w.fmt_extra = le(0, 2);
  w.next_length = 88200;
  ASSERT_TRUE(read(w.bytes()));
  EXPECT_EQ(wav_.HeaderSize, 46u);
  EXPECT_EQ(wav_.SampleCount, 22050u);
  EXPECT_DOUBLE_EQ(wav_.PlayingTime(), 0.5);

  // Chunks between (an odd length is padded), in front of "fmt " too, and the
  // data length as streamed output leaves it.
  struct Case {
    const char* what;
    Wave wave;
    std::uint32_t header_size, sample_count;
  };
  const auto wave = [](auto change) {
    Wave v;
    v.next_length = 88200;
    change(v);
    return v;
  };
  const Case cases[] = {
      {"LIST of odd length",
       wave([](Wave& v) { v.between = chunk("LIST", "INFOISFT\x05\0\0\0Lavf\0"sv); }), 44 + 26,
       22050},
      {"fact and LIST for PCM", wave([](Wave& v) {
         v.between = chunk("fact", le(999, 4)) + chunk("LIST", std::string(26, 'i'));
       }),
       44 + 12 + 34, 22050},
      {"JUNK before fmt",
       wave([](Wave& v) { v.before_fmt = chunk("JUNK", std::string(28, '\0')); }), 44 + 36, 22050},
      {"length 0xFFFFFFFF", wave([](Wave& v) {
         v.next_length = 0xFFFFFFFF;
         v.data_bytes = 88200;
       }),
       44, 22050},
      {"length 0 with data after it", wave([](Wave& v) {
         v.next_length = 0;
         v.data_bytes = 88200;
       }),
       44, 22050},
      {"length beyond the file", wave([](Wave& v) {
         v.next_length = 176400;
         v.data_bytes = 88200;
       }),
       44, 22050},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(read(c.wave.bytes()));
    EXPECT_TRUE(wav_.Valid);
    EXPECT_EQ(wav_.HeaderSize, c.header_size);
    EXPECT_EQ(wav_.SampleCount, c.sample_count);
    EXPECT_DOUBLE_EQ(wav_.PlayingTime(), 0.5);
  }
}

TEST_F(WavFileTest, CompressedFormatsTakeTheirTimeFromTheFactChunk) {
  struct Case {
    const char* what;
    std::uint16_t tag;
    std::string fmt_extra;
    std::string between;
    std::uint32_t bps;
    std::uint16_t block_align;
    double seconds;
  };
  // WAVE_FORMAT_EXTENSIBLE: extra size, valid bits, channel mask, SubFormat.
  const auto extensible = [](std::uint16_t format) {
    return le(22, 2) + le(24, 2) + le(3, 4) + le(format, 2) +
           "\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71"s;
  };
  const Case cases[] = {
      // IMA ADPCM as ffmpeg writes it: 1024-byte blocks and a byte rate that
      // is no measure of the data; 66150 samples in the fact chunk.
      {"IMA ADPCM", 0x11, le(2, 2) + le(2041, 2), chunk("fact", le(66150, 4)), 176400, 2048, 1.5},
      // No fact chunk: the data over the byte rate (88200 bytes at 58800).
      {"MPEG layer 3 without a count", 0x55, "", "", 58800, 1, 1.5},
      // 24-bit PCM behind WAVE_FORMAT_EXTENSIBLE: a fact chunk is not needed
      // and a stray one does not count.
      {"extensible PCM", 0xFFFE, extensible(1), chunk("fact", le(5, 4)), 264600, 6,
       88200.0 / 264600},
      {"extensible ADPCM", 0xFFFE, extensible(2), chunk("fact", le(66150, 4)), 264600, 6, 1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Wave w;
    w.format_tag = c.tag;
    w.fmt_extra = c.fmt_extra;
    w.between = c.between;
    w.bps = c.bps;
    w.block_align = c.block_align;
    w.next_length = 88200;
    ASSERT_TRUE(read(w.bytes()));
    EXPECT_TRUE(wav_.Valid);
    EXPECT_EQ(wav_.FormatTag, c.tag);
    EXPECT_DOUBLE_EQ(wav_.PlayingTime(), c.seconds);
  }
}

// A-law and mu-law hold one sample frame per block, like PCM: the data
// length over the block align gives the samples, whatever byte rate the
// header states and whatever a "fact" chunk says.
TEST_F(WavFileTest, ALawAndMuLawAreTimedLikePcm) {
  struct Case {
    const char* what;
    std::uint16_t tag;
    std::string fmt_extra;
    std::string between;
    std::uint32_t bps;
  };
  const auto extensible = [](std::uint16_t format) {
    return le(22, 2) + le(8, 2) + le(4, 4) + le(format, 2) +
           "\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71"s;
  };
  // 32000 bytes of 8000 Hz mono, one byte a sample: 4 seconds.
  const Case cases[] = {
      {"A-law, byte rate as it should be", 6, le(0, 2), "", 8000},
      {"A-law, byte rate half the data rate", 6, le(0, 2), "", 4000},
      {"mu-law, byte rate half the data rate", 7, le(0, 2), "", 4000},
      {"mu-law with a fact chunk that disagrees", 7, le(0, 2), chunk("fact", le(12000, 4)), 8000},
      {"A-law behind WAVE_FORMAT_EXTENSIBLE", 0xFFFE, extensible(6), "", 4000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Wave w;
    w.format_tag = c.tag;
    w.fmt_extra = c.fmt_extra;
    w.between = c.between;
    w.channels = 1;
    w.rate = 8000;
    w.bps = c.bps;
    w.block_align = 1;
    w.bits = 8;
    w.next_length = 32000;
    ASSERT_TRUE(read(w.bytes()));
    EXPECT_TRUE(wav_.Valid);
    EXPECT_FALSE(wav_.Compressed);
    EXPECT_EQ(wav_.SampleCount, 32000u);
    EXPECT_DOUBLE_EQ(wav_.PlayingTime(), 4.0);
  }
}

TEST_F(WavFileTest, WithoutADataLengthTheRiffLengthGivesTheTime) {
  Wave w;
  w.next_length = 0;  // and no bytes after it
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
