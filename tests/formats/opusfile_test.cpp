// TOpusfile on Ogg Opus files built byte by byte (OpusHead's checks, the
// comment packet across pages, the later value winning, the last page found
// from the end, the audio byte count) and on the real files of samples/opus,
// compared with what mutagen and ffprobe report.

#include "formats/Opusfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "formats/ogg_test_pages.h"
#include "support/file_cases.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

using namespace std::literals;
using test::ogg::le32;
using test::ogg::packet_pages;
using test::ogg::page;

std::string opus_head(std::uint8_t version = 1, std::uint8_t channels = 2,
                      std::uint16_t pre_skip = 312, std::uint32_t input_rate = 44100) {
  return "OpusHead"s + static_cast<char>(version) + static_cast<char>(channels) +
         static_cast<char>(pre_skip & 0xFF) + static_cast<char>(pre_skip >> 8) + le32(input_rate) +
         "\0\0"s   // output gain
         + "\0"s;  // channel mapping family
}

std::string opus_tags(const std::string& vendor, const std::vector<std::string>& comments,
                      std::optional<std::uint32_t> count = std::nullopt) {
  std::string out = "OpusTags" + le32(static_cast<std::uint32_t>(vendor.size())) + vendor;
  out += le32(count.value_or(static_cast<std::uint32_t>(comments.size())));
  for (const auto& c : comments) out += le32(static_cast<std::uint32_t>(c.size())) + c;
  return out;
}

struct OpusLayout {
  std::string prefix;
  std::string head = opus_head();
  std::string tags = opus_tags("libopus 1.3.1", {"ARTIST=Ana Lima", "TITLE=Maré"});
  std::size_t tags_segments_per_page = 255;
  std::size_t audio_bytes = 12000;     // on pages of at most 16 segments
  std::uint64_t last_granule = 96312;  // two seconds after the pre-skip
  std::string suffix;
};

std::string headers(const OpusLayout& s) {
  return s.prefix + page(0, {static_cast<std::uint8_t>(s.head.size())}, s.head) +
         packet_pages({s.tags}, 0, s.tags_segments_per_page);
}

std::string build(const OpusLayout& s) {
  std::string out = headers(s);
  std::size_t left = s.audio_bytes;
  while (left > 0) {
    const std::size_t n = std::min<std::size_t>(left, 16 * 255 - 1);
    left -= n;
    out += page(left == 0 ? s.last_granule : 4800, test::ogg::lacing_of(n), std::string(n, 'a'));
  }
  return out + s.suffix;
}

struct ReadResult {
  bool ok;
  TOpusfile reader;
};

ReadResult read_bytes(const std::string& bytes) {
  test::TempDir dir;
  test::write_file(dir / "t.opus", bytes);
  ReadResult r{false, {}};
  r.ok = r.reader.Read(dir / "t.opus");
  return r;
}

TEST(Opusfile, ReadsTheHeadTheTagsAndTheLastPage) {
  const OpusLayout s;
  const auto r = read_bytes(build(s));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.reader.Channels, 2);
  EXPECT_EQ(r.reader.SampleRateHz, 48000);  // whatever the input rate was
  EXPECT_EQ(r.reader.InputSampleRateHz, 44100u);
  EXPECT_EQ(r.reader.PreSkip, 312);
  EXPECT_EQ(r.reader.Granule, 96312);
  EXPECT_DOUBLE_EQ(r.reader.PlayingTime(), 2.0);
  EXPECT_EQ(r.reader.AudioOffset, static_cast<std::int64_t>(headers(s).size()));
  EXPECT_EQ(r.reader.AudioBytes, static_cast<std::int64_t>(build(s).size() - headers(s).size()));
  // The audio pages (12,000 bytes and three page headers, 12,129 bytes) over
  // two seconds: 48.5 kbit/s and a little more.
  EXPECT_EQ(r.reader.AverageBitrate(), 49);
  EXPECT_EQ(r.reader.Artist, "Ana Lima");
  EXPECT_EQ(r.reader.Title, "Maré");
  EXPECT_EQ(r.reader.Vendor, "libopus 1.3.1");
}

OpusLayout with_head(std::string head) {
  OpusLayout s;
  s.head = std::move(head);
  return s;
}

TEST(Opusfile, AcceptsOnlyAnOpusHeadOfAKnownVersion) {
  OpusLayout id3;
  id3.prefix = "ID3\x04\x00\x00\x00\x00\x00\x0A"s + std::string(10, '\0');
  const struct {
    const char* name;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"version 1", build({}), true},
      {"version 15 (same layout)", build(with_head(opus_head(15))), true},
      {"after an ID3v2 tag", build(id3), true},
      {"version 16", build(with_head(opus_head(16))), false},
      {"no channels", build(with_head(opus_head(1, 0))), false},
      {"head cut short", build(with_head(opus_head().substr(0, 18))), false},
      {"Vorbis", build(with_head("\x01vorbis" + std::string(22, '\0'))), false},
      {"not Ogg", "RIFF" + std::string(100, '\0'), false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    const auto r = read_bytes(c.bytes);
    EXPECT_EQ(r.ok, c.ok) << c.name;
    if (!c.ok) {
      EXPECT_EQ(r.reader.SampleRateHz, 0) << c.name;
    }
  }
  EXPECT_EQ(read_bytes(build(id3)).reader.ID3v2Size, 20);
  TOpusfile missing;
  EXPECT_FALSE(missing.Read("/nonexistent/x.opus"));
}

TEST(Opusfile, CommentRulesAsInOggVorbis) {
  const std::string picture = "METADATA_BLOCK_PICTURE=" + std::string(70000, 'P');
  OpusLayout s;
  // Cover art first, so the comments after it lie on later pages.
  s.tags = opus_tags("enc", {picture, "artist=First", "ARTIST=Second", "TITLE=", "TITLE=Tittel",
                             "PERFORMER=Not used", "DESCRIPTION=Falls back", "TRACKNUMBER=7/12",
                             "DATE=2004-05-06", "ALBUM=" + std::string(300, 'x')});
  s.tags_segments_per_page = 17;
  const auto r = read_bytes(build(s));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.reader.Artist, "Second");  // the later value wins
  EXPECT_EQ(r.reader.Title, "Tittel");
  EXPECT_EQ(r.reader.Comment, "Falls back");
  EXPECT_EQ(r.reader.Track, 7);
  EXPECT_EQ(r.reader.Date, "2004-05-06");
  EXPECT_EQ(r.reader.Album, std::string(244, 'x'));  // "ALBUM=" and 244 bytes: the 250 looked at
  EXPECT_EQ(r.reader.AudioOffset, static_cast<std::int64_t>(headers(s).size()));
  EXPECT_DOUBLE_EQ(r.reader.PlayingTime(), 2.0);
}

TEST(Opusfile, DamagedTagsAndPagesKeepWhatCameBefore) {
  // A count far beyond the strings: the walk ends with the packet.
  OpusLayout lying;
  lying.tags = opus_tags("enc", {"ARTIST=A", "TITLE=T"}, 0xFFFFFFF0u);
  auto r = read_bytes(build(lying));
  EXPECT_EQ(r.reader.Title, "T");
  EXPECT_GT(r.reader.AudioOffset, 0);

  // A string longer than the packet: what came before it stays, the string is not taken.
  OpusLayout overlong;
  overlong.tags = opus_tags("enc", {"ARTIST=A"}) + le32(1000) + "TITLE=cut";
  r = read_bytes(build(overlong));
  EXPECT_EQ(r.reader.Artist, "A");
  EXPECT_EQ(r.reader.Title, "");

  // The file ends inside the comment packet: no audio offset, no playing time.
  OpusLayout big;
  big.tags = opus_tags("enc", {"ARTIST=A", "COMMENT=" + std::string(5000, 'c')});
  big.tags_segments_per_page = 4;
  r = read_bytes(headers(big).substr(0, 1500));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.reader.Artist, "A");
  EXPECT_EQ(r.reader.AudioOffset, 0);
  EXPECT_EQ(r.reader.PlayingTime(), 0.0);
  EXPECT_EQ(r.reader.AverageBitrate(), 0);

  // No OpusTags packet: the stream values all the same.
  OpusLayout no_tags;
  no_tags.tags = "OpusTagz";
  r = read_bytes(build(no_tags));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.reader.Artist, "");
  EXPECT_DOUBLE_EQ(r.reader.PlayingTime(), 2.0);

  // A last granule position below the pre-skip gives no playing time, not a negative one.
  OpusLayout short_one;
  short_one.last_granule = 100;
  r = read_bytes(build(short_one));
  EXPECT_EQ(r.reader.PlayingTime(), 0.0);
  EXPECT_EQ(r.reader.AverageBitrate(), 0);

  // A huge granule position in a small file: the bit rate is near zero, not wrapped.
  OpusLayout long_one;
  long_one.last_granule = 0x7FFFFFFFFFFFFFF0ull;
  r = read_bytes(build(long_one));
  EXPECT_GT(r.reader.PlayingTime(), 1e13);
  EXPECT_EQ(r.reader.AverageBitrate(), 0);
}

// The real files: expected values written by tests/fixtures/make_opus.py.
class OpusSample : public testing::TestWithParam<std::string> {};

TEST_P(OpusSample, ReadsWhatMutagenAndFfprobeReport) {
  std::ifstream in(GetParam());
  const auto expected = nlohmann::json::parse(in);
  const auto& reader = expected.at("reader");
  TOpusfile r;
  ASSERT_TRUE(r.Read(test::source_path("samples/" + expected.at("sample").get<std::string>())));
  const auto& f = reader.at("fields");
  EXPECT_EQ(r.Title, f.at("Title"));
  EXPECT_EQ(r.Artist, f.at("Artist"));
  EXPECT_EQ(r.Album, f.at("Album"));
  EXPECT_EQ(r.Date, f.at("Date"));
  EXPECT_EQ(r.Genre, f.at("Genre"));
  EXPECT_EQ(r.Comment, f.at("Comment"));
  EXPECT_EQ(r.Track, f.at("Track"));
  EXPECT_EQ(r.Vendor, f.at("Vendor"));
  EXPECT_EQ(r.Channels, f.at("Channels"));
  EXPECT_EQ(r.SampleRateHz, f.at("SampleRateHz"));
  EXPECT_EQ(r.InputSampleRateHz, f.at("InputSampleRateHz"));
  EXPECT_EQ(r.PreSkip, f.at("PreSkip"));
  EXPECT_EQ(r.Granule, f.at("Granule"));
  EXPECT_EQ(r.AudioBytes, f.at("AudioBytes"));
  EXPECT_EQ(r.AverageBitrate(), f.at("AverageBitrate"));
  EXPECT_NEAR(r.PlayingTime(), reader.at("PlayingTime").get<double>(), 1e-6);
  EXPECT_NEAR(r.PlayingTime(), reader.at("FfprobeDuration").get<double>(), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Samples, OpusSample,
                         testing::ValuesIn(test::files_in("tests/fixtures/expected/opus")),
                         test::stem_case_name);

}  // namespace
}  // namespace kestrune
