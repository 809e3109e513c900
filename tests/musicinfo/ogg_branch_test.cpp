// The Ogg branch of the music info record over Ogg files built byte by byte:
// which values it copies, how it rounds and when it counts a tag as found.

#include <gtest/gtest.h>

#include <limits>

#include "formats/ogg_test_pages.h"
#include "musicinfo/music_info.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

using test::ogg::build;
using test::ogg::comment_header;
using test::ogg::FileSpec;

struct Outcome {
  bool result;
  Tmusicinfo info;
};

Outcome read_as(const std::string& name, const std::string& bytes) {
  test::TempDir dir;
  test::write_file(dir / name, bytes);
  Outcome out{false, {}};
  out.result = out.info.Read(dir / name);
  return out;
}

FileSpec with_comments(const std::vector<std::string>& comments) {
  FileSpec s;
  s.comments = comment_header("Xiph.Org libVorbis I 20200704", comments);
  return s;
}

TEST(OggBranch, CopiesTheReadersValues) {
  FileSpec s = with_comments({"ARTIST=Mira Okonkwo", "TITLE=Glass Orchard", "ALBUM=Weather Systems",
                              "COMMENT=Recorded live", "DATE=2004-05-06", "TRACKNUMBER=7/12",
                              "GENRE=Electronic"});
  s.rate = 48000;
  s.last_granule = 48000ull * 3725;  // 1 h 2 min 5 s
  const auto [result, info] = read_as("glass.OGG", build(s));
  EXPECT_TRUE(result);
  EXPECT_TRUE(info.TagFound);
  EXPECT_EQ(info.Artist, "Mira Okonkwo");
  EXPECT_EQ(info.Title, "Glass Orchard");
  EXPECT_EQ(info.Album, "Weather Systems");
  EXPECT_EQ(info.Comment, "Recorded live");
  EXPECT_EQ(info.Year, "2004-05-06");  // the date stays whole
  EXPECT_EQ(info.Track, "07");
  EXPECT_EQ(info.Genre, "Electronic");
  EXPECT_EQ(info.SampleRate, "48000 Hz");
  EXPECT_EQ(info.DurationSeconds, 3725);
  EXPECT_EQ(info.DurationText, "01:02:05");
}

TEST(OggBranch, BitrateIsTheAverageOverTheAudioPages) {
  FileSpec s = with_comments({"TITLE=T", "METADATA_BLOCK_PICTURE=" + std::string(40000, 'Q')});
  s.nominal_bitrate = 192000;  // not what counts
  s.last_granule = 441000;     // ten seconds
  const std::size_t header_bytes = test::ogg::headers(s).size();
  for (int i = 0; i < 3; ++i)
    s.audio_bytes = 120000 - (build(s).size() - header_bytes - s.audio_bytes);
  ASSERT_EQ(build(s).size() - header_bytes, 120000u);
  const auto [result, info] = read_as("t.ogg", build(s));
  EXPECT_EQ(info.Bitrate, "96");
  EXPECT_EQ(info.SampleRate, "44100 Hz");
}

TEST(OggBranch, TagFoundFollowsArtistAndTitleOnly) {
  struct Case {
    std::vector<std::string> comments;
    bool found;
  };
  const Case cases[] = {
      {{"ALBUM=Salt and Cedar", "GENRE=Folk"}, false},  // other fields do not count
      {{"TITLE=Harbour Lights"}, true},
      {{"PERFORMER=The Lanterns of Vey"}, true},  // via the reader's fallback
      {{}, false},
  };
  for (const auto& c : cases) {
    const auto [result, info] = read_as("t.ogg", build(with_comments(c.comments)));
    EXPECT_EQ(info.TagFound, c.found) << c.comments.size();
    EXPECT_EQ(result, c.found);
    EXPECT_EQ(info.Track, "00");  // no track number still gives two digits
  }
  const auto [result, info] = read_as("t.ogg", build(with_comments({"ALBUM=Salt and Cedar"})));
  EXPECT_EQ(info.Album, "Salt and Cedar");  // kept although the result is false
}

TEST(OggBranch, RoundsThePlayingTimeOnceHalvesToEven) {
  struct Case {
    std::uint64_t samples;  // at 44100 Hz
    std::int32_t seconds;
  };
  for (const Case c : {Case{110250, 2},                   // 2.5 s
                       Case{154350, 4},                   // 3.5 s
                       Case{152586, 3},                   // 3.46 s
                       Case{8090586, 183},                // 183.46 s: one rounding, not two
                       Case{44100ull * 54000, 54000}}) {  // past 32 bits of samples
    FileSpec s = with_comments({"TITLE=T"});
    s.last_granule = c.samples;
    const auto [result, info] = read_as("t.ogg", build(s));
    EXPECT_EQ(info.DurationSeconds, c.seconds) << c.samples;
  }
}

TEST(OggBranch, AGranulePositionBeyondAnyTimeKeepsTheTags) {
  // At 1 Hz the 64-bit granule position gives more seconds than rounding can
  // hold: the time is capped, and the texts after it are still copied.
  FileSpec s = with_comments({"ARTIST=Ines Calloway", "TITLE=Paper Boats"});
  s.rate = 1;
  s.last_granule = 0x7FFFFFFFFFFFFFF0ull;
  const auto [result, info] = read_as("t.ogg", build(s));
  EXPECT_TRUE(result);
  EXPECT_EQ(info.DurationSeconds, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(info.Artist, "Ines Calloway");
  EXPECT_EQ(info.Title, "Paper Boats");
  EXPECT_EQ(info.Bitrate, "0");
}

TEST(OggBranch, AYearIsNotChecked) {
  const auto [result, info] = read_as("t.ogg", build(with_comments({"TITLE=T", "DATE=3000"})));
  EXPECT_EQ(info.Year, "3000");
}

TEST(OggBranch, FilesThatAreNotOggVorbis) {
  // Not an Ogg file: the reset reader's zeros are copied.
  const auto [result, info] = read_as("t.ogg", "RIFF....WAVEfmt ");
  EXPECT_FALSE(result);
  EXPECT_EQ(info.Bitrate, "0");
  EXPECT_EQ(info.SampleRate, "0 Hz");
  EXPECT_EQ(info.DurationText, "00:00:00");
  EXPECT_EQ(info.Track, "00");
  EXPECT_EQ(info.Artist + info.Title, "");

  // A missing file: the reader's error ends the branch before anything is copied.
  test::TempDir dir;
  Tmusicinfo missing;
  EXPECT_FALSE(missing.Read(dir / "missing.ogg"));
  EXPECT_EQ(missing.Bitrate + missing.SampleRate + missing.DurationText + missing.Track, "");
  EXPECT_EQ(missing.FileName, dir / "missing.ogg");
}

}  // namespace
}  // namespace kestrune
