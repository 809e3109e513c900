// The WMA and WAV branches of Tmusicinfo::Read on small files written here:
// what each copies from its reader, the single rounding of the playing time,
// and how a reader failure ends the branch.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "musicinfo/music_info.h"
#include "support/byte_builders.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

using test::le;
using test::u16;

using namespace std::literals;

std::string object(const AsfGuid& g, const std::string& body) {
  return std::string(g.begin(), g.end()) + le(24 + body.size(), 8) + body;
}

// An ASF header: File Properties (maximum bitrate), Stream Properties
// (channels, 44100 Hz, 16000 bytes/s), a Content Description with title and
// author and, if given, an Extended Content Description with one text
// descriptor; the file is padded to `file_size` bytes.
std::string wma(std::uint32_t max_bitrate, std::uint16_t channels, std::u16string_view title,
                std::u16string_view author, std::u16string_view descriptor = {},
                std::u16string_view value = {}, std::size_t file_size = 0) {
  std::string children =
      object(AsfFilePropertiesObject, std::string(76, '\0') + le(max_bitrate, 4)) +
      object(AsfStreamPropertiesObject, std::string(56, '\0')  // types, offsets, flags, tag
                                            + le(channels, 2)  // channels
                                            + le(44100, 4)     // samples per second
                                            + le(16000, 4)     // average bytes per second
                                            + std::string(6, '\0')) +
      object(AsfContentDescriptionObject,
             le(title.size() * 2, 2) + le(author.size() * 2, 2) + le(0, 2) + le(0, 2) +
                 le(0, 2)  // lengths: title, author, copyright, description, rating
                 + u16(title) + u16(author));
  std::uint32_t count = 3;
  if (!descriptor.empty()) {
    children += object(AsfExtendedContentDescriptionObject,
                       le(1, 2)                                                 // one descriptor
                           + le(descriptor.size() * 2, 2) + u16(descriptor)     // name
                           + le(0, 2) + le(value.size() * 2, 2) + u16(value));  // text value
    ++count;
  }
  std::string bytes = std::string(AsfHeaderObject.begin(), AsfHeaderObject.end()) +
                      le(30 + children.size(), 8) + le(count, 4) + "\x01\x02" + children;
  if (bytes.size() < file_size) bytes.resize(file_size, '\0');
  return bytes;
}

// A canonical 44-byte WAV header, 16-bit.
std::string wav(std::uint16_t channels, std::uint32_t rate, std::uint16_t block_align,
                std::uint32_t data_length) {
  return "RIFF" + le(36 + data_length, 4) + "WAVEfmt " + le(16, 4)  // RIFF, fmt length
         + le(1, 2) + le(channels, 2) + le(rate, 4)                 // PCM, channels, rate
         + le(rate * block_align, 4) + le(block_align, 2) + le(16, 2) + "data" + le(data_length, 4);
}

class WmaWavBranchTest : public testing::Test {
 protected:
  bool read(const std::string& name, const std::string& bytes) {
    test::write_file(dir_ / name, bytes);
    return info_.Read(dir_ / name);
  }
  void expect_texts_empty() const {
    for (const auto* f : {&info_.Artist, &info_.Title, &info_.Album, &info_.Comment, &info_.Year,
                          &info_.Genre, &info_.Track}) {
      EXPECT_EQ(*f, "");
    }
  }
  test::TempDir dir_;
  Tmusicinfo info_;
};

TEST_F(WmaWavBranchTest, WmaValuesAreCopiedAndConverted) {
  EXPECT_TRUE(read("a.WMA", wma(128000, 2, u"Salt Road", u"J\u00f6rg \u6771\u4eac",
                                u"WM/TrackNumber", u"7", 80000)));
  EXPECT_EQ(info_.Bitrate, "128");
  EXPECT_EQ(info_.SampleRate, "44100 Hz");
  EXPECT_EQ(info_.DurationSeconds, 5);  // 80000 * 8 / 128000
  EXPECT_EQ(info_.DurationText, "00:00:05");
  EXPECT_EQ(info_.Title, "Salt Road");
  EXPECT_EQ(info_.Artist, "J\u00f6rg \u6771\u4eac");
  EXPECT_EQ(info_.Track, "07");
  EXPECT_EQ(info_.Album, "");
  EXPECT_TRUE(info_.TagFound);

  EXPECT_FALSE(read("b.wma", wma(128000, 2, u"", u"", u"WM/Year", u"2004-05-06")));
  EXPECT_EQ(info_.Year, "2004-05-06");  // copied unchanged, no check
  EXPECT_EQ(info_.Track, "00");         // no track number
  EXPECT_FALSE(info_.TagFound);
}

TEST_F(WmaWavBranchTest, WmaTagFoundLooksAtArtistAndTitleOnly) {
  EXPECT_TRUE(read("t.wma", wma(128000, 2, u"Only a title", u"")));
  EXPECT_FALSE(read("a.wma", wma(128000, 2, u"", u"", u"WM/AlbumTitle", u"Only an album")));
  EXPECT_EQ(info_.Album, "Only an album");
  EXPECT_FALSE(info_.TagFound);
}

TEST_F(WmaWavBranchTest, WmaOutsideTheStreamLimitsKeepsItsTags) {
  EXPECT_TRUE(read("six.wma", wma(128000, 6, u"Surround", u"Ensemble")));
  EXPECT_EQ(info_.Bitrate, "0");
  EXPECT_EQ(info_.SampleRate, "0 Hz");
  EXPECT_EQ(info_.DurationText, "00:00:00");
  EXPECT_EQ(info_.Title, "Surround");
  EXPECT_EQ(info_.Artist, "Ensemble");
}

TEST_F(WmaWavBranchTest, PlayingTimeIsRoundedOnceHalfToEven) {
  // PlayingTime = file size * 8 / 8000 bit/s, so the size in bytes gives
  // thousandths of a second.
  const std::pair<std::size_t, std::int32_t> cases[] = {{2500, 2}, {3500, 4}, {3460, 3}};
  for (const auto& [size, seconds] : cases) {
    SCOPED_TRACE(size);
    read("r.wma", wma(8000, 1, u"T", u"A", {}, {}, size));
    EXPECT_EQ(info_.DurationSeconds, seconds);
  }
  // Same for WAV: samples / rate with 20000 one-byte samples at 8000 Hz.
  read("r.wav", wav(1, 8000, 1, 20000));
  EXPECT_EQ(info_.DurationSeconds, 2);
}

TEST_F(WmaWavBranchTest, WavGivesStreamValuesAndNeverATag) {
  EXPECT_FALSE(read("song.wav", wav(2, 44100, 4, 1764000)));
  EXPECT_EQ(info_.Bitrate, "Wave File");
  EXPECT_EQ(info_.SampleRate, "44100 Hz");
  EXPECT_EQ(info_.DurationSeconds, 10);
  EXPECT_EQ(info_.DurationText, "00:00:10");
  expect_texts_empty();
  EXPECT_FALSE(info_.TagFound);

  // Not a RIFF/WAVE file, and one without a dot before its ending.
  EXPECT_FALSE(read("notwav", std::string(64, 'x')));
  EXPECT_EQ(info_.Bitrate, "Wave File");
  EXPECT_EQ(info_.SampleRate, "0 Hz");
  EXPECT_EQ(info_.DurationText, "00:00:00");
}

TEST_F(WmaWavBranchTest, WavWithBlockAlignZeroReadsAsNothing) {
  ASSERT_TRUE(read("tagged.wma", wma(128000, 2, u"Before", u"Someone")));
  EXPECT_FALSE(read("broken.wav", wav(2, 44100, 0, 1764000)));
  EXPECT_EQ(info_.FileName, dir_ / "broken.wav");
  EXPECT_EQ(info_.Bitrate, "");
  EXPECT_EQ(info_.SampleRate, "");
  EXPECT_EQ(info_.DurationText, "");
  expect_texts_empty();
}

TEST_F(WmaWavBranchTest, AFileThatCannotBeReadGivesZeroValues) {
  EXPECT_FALSE(info_.Read(dir_ / "missing.wma"));
  EXPECT_EQ(info_.Bitrate, "0");
  EXPECT_EQ(info_.SampleRate, "0 Hz");
  EXPECT_EQ(info_.DurationText, "00:00:00");
  EXPECT_EQ(info_.Track, "00");
  EXPECT_FALSE(info_.TagFound);
}

}  // namespace
}  // namespace kestrune
