// The record's FLAC, Opus and M4A branches, behind the MoreFormats setting:
// off, those endings read nothing, as for any ending the record does not know;
// on, the real files of samples/flac, samples/opus and samples/m4a fill the
// fields from what their readers report (the reader values there were checked
// against mutagen and ffprobe). An .ogg file holding Opus or FLAC is read as
// such with the setting off too, by the Ogg branch's comment rules.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "formats/ogg_test_pages.h"
#include "musicinfo/music_info.h"
#include "platform/numbers.h"
#include "support/byte_builders.h"
#include "support/file_cases.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

using namespace std::string_literals;

std::vector<std::string> texts(const Tmusicinfo& m) {
  return {m.Artist, m.Title, m.Album,   m.Comment,    m.Year,
          m.Genre,  m.Track, m.Bitrate, m.SampleRate, m.DurationText};
}

TEST(MoreFormats, EndingsAreReadOnlyWithTheSettingOn) {
  test::TempDir dir;
  const std::pair<const char*, const char*> files[] = {
      {"flac/aurelie_fontaine-les_quais.flac", "x.FLAC"},
      {"opus/linnea_berg-vinterljus.opus", "x.Opus"},
      {"m4a/jonas_ekdahl-morning_ferry.m4a", "x.m4a"},
      {"opus/linnea_berg-vinterljus.opus", "xopus"},  // the last three characters decide
  };
  Tmusicinfo info;
  for (const auto& [sample, name] : files) {
    test::write_file(dir / name,
                     test::read_file(test::source_path(std::string("samples/") + sample)));
    info.MoreFormats = false;
    EXPECT_FALSE(info.Read(dir / name)) << name;
    for (const auto& t : texts(info)) EXPECT_EQ(t, "") << name;
    info.MoreFormats = true;
    EXPECT_TRUE(info.Read(dir / name)) << name;
    EXPECT_TRUE(info.TagFound) << name;
    EXPECT_FALSE(info.Artist.empty()) << name;
  }
  // A file of another format under such an ending: the branch reads nothing
  // from it, and no value of the file before survives.
  test::write_file(dir / "fake.flac", std::string(4096, 'z'));
  info.MoreFormats = true;
  EXPECT_FALSE(info.Read(dir / "fake.flac"));
  EXPECT_EQ(texts(info),
            (std::vector<std::string>{"", "", "", "", "", "", "00", "0", "0 Hz", "00:00:00"}));
  EXPECT_FALSE(info.Read("/nonexistent/x.opus"));
  EXPECT_EQ(info.SampleRate, "0 Hz");
}

TEST(MoreFormats, AnOggFileHoldingOpusOrFlacIsReadAsSuchWhateverTheSetting) {
  Tmusicinfo info;
  ASSERT_FALSE(info.MoreFormats);
  EXPECT_TRUE(info.Read(test::source_path("samples/opus/ilse_vos-nachtrit.ogg")));
  EXPECT_EQ(info.Artist, "Ilse Vos");
  EXPECT_EQ(info.SampleRate, "48000 Hz");
  EXPECT_TRUE(info.Read(test::source_path("samples/flac/oggflac_marten_aas-fyr.ogg")));
  EXPECT_EQ(info.Artist, "Mårten Aas");
  EXPECT_EQ(info.SampleRate, "48000 Hz");
  // And an Ogg Vorbis file read right after one of them keeps nothing of it.
  EXPECT_TRUE(info.Read(test::source_path("samples/ogg/tilde_park-blip.ogg")));
  Tmusicinfo fresh;
  fresh.Read(test::source_path("samples/ogg/tilde_park-blip.ogg"));
  EXPECT_EQ(texts(info), texts(fresh));
}

// Ogg files holding Opus or FLAC, built page by page, with the given comments.
std::string comment_list(const std::vector<std::string>& comments) {
  using test::le;
  std::string out = le(6, 4) + "vendor" + le(comments.size(), 4);
  for (const auto& c : comments) out += le(c.size(), 4) + c;
  return out;
}

std::string ogg_opus(const std::vector<std::string>& comments) {
  using namespace test::ogg;
  const std::string head = "OpusHead\x01\x02"s + test::le(312, 2) + test::le(48000, 4) +
                           "\0\0\0"s;  // output gain, mapping family
  return page(0, {static_cast<std::uint8_t>(head.size())}, head) +
         packet_pages({"OpusTags" + comment_list(comments)}, 0) +
         page(48312, lacing_of(4000), std::string(4000, 'a'));
}

std::string ogg_flac(const std::vector<std::string>& comments) {
  using namespace test::ogg;
  // STREAMINFO: block sizes, frame sizes, then 44100 Hz, 2 channels, 16 bits,
  // 44100 samples, then the MD5 signature.
  const std::uint64_t packed =
      std::uint64_t{44100} << 44 | std::uint64_t{1} << 41 | std::uint64_t{15} << 36 | 44100;
  std::string info = "\x10\x00\x10\x00\x00\x00\x0E\x00\x23\x28"s;
  for (int shift = 56; shift >= 0; shift -= 8) info += static_cast<char>(packed >> shift);
  info += std::string(16, '\0');
  const std::string first =
      "\x7F"
      "FLAC\x01\x00\x00\x01"
      "fLaC\x00\x00\x00\x22"s +
      info;
  const std::string list = comment_list(comments);
  const std::string block = "\x84"s + static_cast<char>(list.size() >> 16) +
                            static_cast<char>(list.size() >> 8) + static_cast<char>(list.size()) +
                            list;  // the last metadata block: VORBIS_COMMENT
  return page(0, {static_cast<std::uint8_t>(first.size())}, first) + packet_pages({block}, 0) +
         page(44100, lacing_of(4000), std::string(4000, 'a'));
}

// With the setting off every .ogg file follows the Ogg branch's rules,
// whatever its codec: the later of two values wins and the track number keeps
// its low 8 bits. With it on, the Opus and FLAC readers' own rules apply: the
// track number whole, and of FLAC's repeated values the first.
TEST(MoreFormats, AnOggFileHoldingOpusOrFlacFollowsTheOggRulesWithTheSettingOff) {
  const std::vector<std::string> comments = {"ARTIST=Ilse Vos", "TITLE=First", "TITLE=Second",
                                             "TRACKNUMBER=300"};
  struct Case {
    const char* what;
    std::string bytes;
    bool more_formats;
    const char* title;
    const char* track;
    const char* rate;  // the stream was read by the Opus or FLAC reader
  };
  const Case cases[] = {
      {"Opus, setting off", ogg_opus(comments), false, "Second", "44", "48000 Hz"},
      {"FLAC, setting off", ogg_flac(comments), false, "Second", "44", "44100 Hz"},
      {"Opus, setting on", ogg_opus(comments), true, "Second", "300", "48000 Hz"},
      {"FLAC, setting on", ogg_flac(comments), true, "First", "300", "44100 Hz"},
      // A negative number keeps its low 8 bits, as in any Ogg Vorbis file.
      {"FLAC, negative track", ogg_flac({"TITLE=T", "TRACKNUMBER=-1"}), false, "T", "255",
       "44100 Hz"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::write_file(dir / "t.ogg", c.bytes);
    Tmusicinfo info;
    info.MoreFormats = c.more_formats;
    info.Read(dir / "t.ogg");
    EXPECT_EQ(info.SampleRate, c.rate);
    EXPECT_EQ(info.Title, c.title);
    EXPECT_EQ(info.Track, c.track);
  }
}

// Each real FLAC and M4A file (native FLAC only: .oga takes no branch) through
// the record, against the values its reader was checked to give.
std::vector<std::string> reader_expectations() {
  std::vector<std::string> out;
  for (const char* folder : {"flac", "m4a"}) {
    const auto dir = std::filesystem::path(test::source_path("tests/fixtures/expected")) / folder;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      std::ifstream in(e.path());
      const auto j = nlohmann::json::parse(in);
      if (j.at("sample").get<std::string>().ends_with(folder == std::string("flac") ? ".flac"
                                                                                    : ".m4a")) {
        out.push_back(e.path().string());
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

class MoreFormatsSample : public testing::TestWithParam<std::string> {};

TEST_P(MoreFormatsSample, FillsTheFieldsFromTheReader) {
  std::ifstream in(GetParam());
  const auto expected = nlohmann::json::parse(in);
  const auto& f = expected.at("reader").at("fields");
  Tmusicinfo info;
  info.MoreFormats = true;
  const bool result =
      info.Read(test::source_path("samples/" + expected.at("sample").get<std::string>()));
  EXPECT_EQ(info.Artist, f.at("Artist"));
  EXPECT_EQ(info.Title, f.at("Title"));
  EXPECT_EQ(info.Album, f.at("Album"));
  EXPECT_EQ(info.Comment, f.at("Comment"));
  EXPECT_EQ(info.Year, f.contains("Date") ? f.at("Date") : f.at("Year"));
  EXPECT_EQ(info.Genre, f.at("Genre"));
  EXPECT_EQ(info.Track, two_digits(f.at("Track").get<int>()));
  EXPECT_EQ(info.Bitrate, std::to_string(f.at("AverageBitrate").get<int>()));
  EXPECT_EQ(info.SampleRate, std::to_string(f.at("SampleRateHz").get<int>()) + " Hz");
  const double seconds = expected.at("reader").at("PlayingTime").get<double>();
  EXPECT_EQ(info.DurationSeconds, round_half_even(seconds));
  EXPECT_LE(
      std::abs(info.DurationSeconds - expected.at("reader").at("FfprobeDuration").get<double>()),
      1.0);
  EXPECT_EQ(info.DurationText, duration_text(info.DurationSeconds));
  const bool tagged = !info.Artist.empty() || !info.Title.empty();
  EXPECT_EQ(info.TagFound, tagged);
  EXPECT_EQ(result, tagged);
}

INSTANTIATE_TEST_SUITE_P(Samples, MoreFormatsSample, testing::ValuesIn(reader_expectations()),
                         test::stem_case_name);

}  // namespace
}  // namespace kestrune
