// The MP3 branch of the music info record on small files built here: MPEG
// frames, a hand-written ID3v2.3 tag and a 128-byte ID3v1 tag.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "musicinfo/music_info.h"
#include "support/byte_builders.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

using test::be32;

using namespace std::string_literals;

// MPEG 2.5 Layer III, 8 kbit/s, 8000 Hz, mono: 72-byte frames, and 1000 bytes
// of audio play for one second.
const std::string kFrameHeader = "\xFF\xE3\x18\xC4"s;
// A Layer III frame at this low sample rate takes 72 * bitrate / sample rate bytes: 72 * 8000 /
// 8000 = 72.
constexpr std::size_t kFrameLength = 72;

// `bytes` bytes of back-to-back frames (the last one cut short).
std::string audio(std::size_t bytes) {
  std::string out(bytes, '\0');
  // Stopping at the last offset with room for four bytes keeps replace() from lengthening the
  // string, so the result is exactly `bytes` long. For 550 bytes the headers sit at 0, 72, ...
  // 504, and the last frame has 46 bytes.
  for (std::size_t at = 0; at + 4 <= bytes; at += kFrameLength) out.replace(at, 4, kFrameHeader);
  return out;
}

// An ID3v2.3 tag of single-byte text frames.
std::string id3v23(const std::vector<std::pair<std::string, std::string>>& frames) {
  std::string body;
  for (const auto& [id, text] : frames) {
    body += id;                     // frame ID
    body += be32(1 + text.size());  // frame size (plain in version 3)
    body += "\0\0"s;                // frame flags
    body += '\0' + text;            // encoding 0, then the text
  }
  const auto n = static_cast<std::uint32_t>(body.size());
  return "ID3\x03\x00"s         // "ID3", version 2.3.0
         + '\0'                 // header flags
         + test::syncsafe32(n)  // tag size
         + body;
}

// Fits text to exactly `n` bytes: shorter text is filled with zero bytes, longer text is cut. The
// fixed offsets of the ID3v1 fields depend on this.
std::string padded(const std::string& text, std::size_t n) {
  std::string out = text;
  out.resize(n, '\0');
  return out;
}

// An ID3v1.1 tag: 128 bytes at the end of the file.
std::string id3v1(const std::string& title, const std::string& artist, const std::string& album,
                  const std::string& year, const std::string& comment, std::uint8_t track,
                  std::uint8_t genre) {
  // The parts add up to 3 + 30 + 30 + 30 + 4 + 28 + 1 + 1 + 1 = 128 bytes.
  return "TAG" + padded(title, 30) + padded(artist, 30) + padded(album, 30) + padded(year, 4) +
         padded(comment, 28) + '\0'  // ID3v1.1: zero byte, then the track
         + char(track) + char(genre);
}

struct Mp3Read {
  bool result;
  Tmusicinfo info;
};

// Writes the bytes to a temporary file whose ending selects the MP3 branch and reads it with a new
// record, so no value can carry over from an earlier case.
Mp3Read read_mp3(const std::string& bytes) {
  test::TempDir dir;
  const std::string path = dir / "song.mp3";
  test::write_file(path, bytes);
  Mp3Read r{false, {}};
  r.result = r.info.Read(path);
  return r;
}

TEST(MP3Branch, PlayingTimeIsRoundedToOneDecimalAndThenToEven) {
  struct Case {
    std::size_t audio_bytes;  // playing time in milliseconds
    std::int32_t seconds;
    const char* text;
  };
  // The first two rows tell two roundings from one: rounded once, 183.46 would give 183 and 182.52
  // would give 183.
  const Case cases[] = {
      {183460, 184, "00:03:04"},  // 183.46 -> 183.5 -> 184
      {182520, 182, "00:03:02"},  // 182.52 -> 182.5 -> 182
      {2440, 2, "00:00:02"},      // 2.44 -> 2.4 -> 2
      {550, 1, "00:00:01"},       // 0.55 -> 0.6 -> 1
      {400, 0, "00:00:00"},       // 0.4 -> 0
  };
  for (const auto& c : cases) {
    const auto r = read_mp3(audio(c.audio_bytes));
    EXPECT_EQ(r.info.DurationSeconds, c.seconds) << c.audio_bytes;
    EXPECT_EQ(r.info.DurationText, c.text) << c.audio_bytes;
    EXPECT_EQ(r.info.Bitrate, "8");
    EXPECT_EQ(r.info.SampleRate, "8000 Hz");
  }
}

// The accepted range is 999 to 2100, both ends included. A number outside it empties the year but
// does not fail the read, since the artist still counts as a tag. An accepted year keeps its
// original spelling, so "$7D0" is not turned into "2000".
TEST(MP3Branch, KeepsOnlyPlausibleYears) {
  struct Case {
    std::string year, expected;
  };
  const Case cases[] = {{"998", ""}, {"999", "999"},   {"2100", "2100"}, {"2101", ""}, {"0", ""},
                        {"-5", ""},  {"1987", "1987"}, {"$7D0", "$7D0"}};  // hexadecimal 2000
  for (const auto& c : cases) {
    const auto r = read_mp3(id3v23({{"TPE1", "Artist"}, {"TYER", c.year}}) + audio(4000));
    EXPECT_TRUE(r.result) << c.year;
    EXPECT_EQ(r.info.Year, c.expected) << c.year;
  }
}

// Unlike a number out of range, text that does not parse stays in Year and makes Read return
// false, while TagFound stays true. The result and TagFound can therefore differ.
TEST(MP3Branch, AYearThatIsNoNumberEndsTheReadWithTheFieldsSet) {
  const auto r =
      read_mp3(id3v23({{"TPE1", "Artist"}, {"TIT2", "Title"}, {"TYER", "2004-05"}}) + audio(4000));
  EXPECT_FALSE(r.result);
  EXPECT_TRUE(r.info.TagFound);
  EXPECT_EQ(r.info.Year, "2004-05");
  EXPECT_EQ(r.info.Artist, "Artist");
  EXPECT_EQ(r.info.Title, "Title");
  EXPECT_EQ(r.info.Track, "00");
  EXPECT_EQ(r.info.Bitrate, "8");
  EXPECT_EQ(r.info.DurationText, "00:00:04");
}

TEST(MP3Branch, AlbumValuesComeFromTheID3v2TagWhicheverTagGaveTheTexts) {
  // No artist in the ID3v2 tag: the texts come from the ID3v1 tag, which
  // holds no album values; those of the ID3v2 tag stay. A year that is no
  // number ends the read after them.
  const auto r = read_mp3(
      id3v23({{"TIT2", "Title"}, {"TPE2", "Various Artists"}, {"TCMP", "1"}, {"TPOS", "2/2"}}) +
      audio(4000) + id3v1("Song", "Someone", "LP", "20x4", "", 1, 17));
  EXPECT_FALSE(r.result) << "the ID3v1 year 20x4 is no number";
  EXPECT_EQ(r.info.Artist, "Someone");
  EXPECT_EQ(r.info.Title, "Song");
  EXPECT_EQ(r.info.AlbumArtist, "Various Artists");
  EXPECT_TRUE(r.info.Compilation);
  EXPECT_EQ(r.info.Disc, "2");
  EXPECT_EQ(r.info.DiscTotal, "2");

  const auto none = read_mp3(id3v23({{"TPE1", "Artist"}, {"TPOS", "0"}}) + audio(4000));
  EXPECT_EQ(none.info.AlbumArtist, "");
  EXPECT_FALSE(none.info.Compilation);
  EXPECT_EQ(none.info.Disc, "") << "disc 0 is no disc";
  EXPECT_EQ(none.info.DiscTotal, "");
}

// The two tags are not merged: Comment stays empty although the ID3v1 tag holds "v1". The track
// loses its total and gains a leading zero, from "3/12" to "03".
TEST(MP3Branch, TakesTheID3v2TagAloneWhenItHasAnArtist) {
  const auto r =
      read_mp3(id3v23({{"TPE1", "Marrow Lane"},
                       {"TIT2", "Low Tide"},
                       {"TALB", "Harbour"},
                       {"TYER", "2003"},
                       {"TRCK", "3/12"},
                       {"TCON", "Folk"}}) +
               audio(4000) + id3v1("Other", "Someone Else", "Other", "1999", "v1", 9, 17));
  EXPECT_TRUE(r.result);
  EXPECT_TRUE(r.info.TagFound);
  EXPECT_EQ(r.info.Artist, "Marrow Lane");
  EXPECT_EQ(r.info.Title, "Low Tide");
  EXPECT_EQ(r.info.Album, "Harbour");
  EXPECT_EQ(r.info.Year, "2003");
  EXPECT_EQ(r.info.Track, "03");
  EXPECT_EQ(r.info.Genre, "Folk");
  EXPECT_EQ(r.info.Comment, "");
}

TEST(MP3Branch, ID3v2WithoutTrackGivesTrack00) {
  const auto r = read_mp3(id3v23({{"TPE1", "Marrow Lane"}}) + audio(4000));
  EXPECT_TRUE(r.info.TagFound);
  EXPECT_EQ(r.info.Track, "00");
}

// The ID3v2 title must not fill the gap left by the empty ID3v1 title, or the record would mix two
// tags.
TEST(MP3Branch, FallsBackToTheWholeID3v1TagWhenID3v2HasNoArtist) {
  // ID3v1 artist B and an empty ID3v1 title: every tag field comes from ID3v1.
  const auto r = read_mp3(id3v23({{"TIT2", "v2 title"}, {"TALB", "v2 album"}, {"TRCK", "4"}}) +
                          audio(4000) + id3v1("", "Quiet Harbour", "Salt", "1998", "fine", 7, 17));
  EXPECT_TRUE(r.result);
  EXPECT_TRUE(r.info.TagFound);
  EXPECT_EQ(r.info.Artist, "Quiet Harbour");
  EXPECT_EQ(r.info.Title, "");
  EXPECT_EQ(r.info.Album, "Salt");
  EXPECT_EQ(r.info.Year, "1998");
  EXPECT_EQ(r.info.Comment, "fine");
  EXPECT_EQ(r.info.Track, "07");
  EXPECT_EQ(r.info.Genre, "Rock");
}

// A title alone does not count as a found tag in this branch, yet its text stays in the record.
// Track is "00" because an ID3v2 tag was present.
TEST(MP3Branch, KeepsID3v2ValuesWithoutArtistWhenThereIsNoID3v1Tag) {
  const auto r = read_mp3(id3v23({{"TIT2", "Only a title"}}) + audio(4000));
  EXPECT_FALSE(r.result);
  EXPECT_FALSE(r.info.TagFound);
  EXPECT_EQ(r.info.Title, "Only a title");
  EXPECT_EQ(r.info.Artist, "");
  EXPECT_EQ(r.info.Track, "00");
}

TEST(MP3Branch, ReadsAnID3v1OnlyFile) {
  const auto r = read_mp3(audio(4000) + id3v1("Tern", "Quiet Harbour", "Salt", "1998", "", 12, 80));
  EXPECT_TRUE(r.result);
  EXPECT_EQ(r.info.Title, "Tern");
  EXPECT_EQ(r.info.Track, "12");
  EXPECT_EQ(r.info.Genre, "Folk");
  // The tag's 128 bytes are no audio: 4000 bytes play for 4 seconds.
  EXPECT_EQ(r.info.DurationSeconds, 4);
}

// Track stays empty here, not "00" as it is when an ID3v2 tag lacks a track number.
TEST(MP3Branch, WithoutTagsOnlyTheStreamValuesAreSet) {
  const auto r = read_mp3(audio(4000));
  EXPECT_FALSE(r.result);
  EXPECT_FALSE(r.info.TagFound);
  for (const auto* field : {&r.info.Artist, &r.info.Title, &r.info.Album, &r.info.Comment,
                            &r.info.Year, &r.info.Genre, &r.info.Track}) {
    EXPECT_EQ(*field, "");
  }
  EXPECT_EQ(r.info.Bitrate, "8");
  EXPECT_EQ(r.info.SampleRate, "8000 Hz");
  EXPECT_EQ(r.info.DurationText, "00:00:04");
}

// The run of 'x' bytes holds no frame header, so the stream values are zero; the result follows
// from the tag alone.
TEST(MP3Branch, AFileWithoutAudioStillHasItsTagsRead) {
  const auto r = read_mp3(id3v23({{"TPE1", "Marrow Lane"}}) + std::string(5000, 'x'));
  EXPECT_TRUE(r.result);
  EXPECT_EQ(r.info.Artist, "Marrow Lane");
  EXPECT_EQ(r.info.Bitrate, "0");
  EXPECT_EQ(r.info.SampleRate, "0 Hz");
  EXPECT_EQ(r.info.DurationSeconds, 0);
  EXPECT_EQ(r.info.DurationText, "00:00:00");
}

// The stream texts are filled with zeros even when the file cannot be opened, so callers cannot
// take a non-empty Bitrate as proof of a readable file.
TEST(MP3Branch, AMissingFileGivesTheZeroValues) {
  test::TempDir dir;
  Tmusicinfo info;
  EXPECT_FALSE(info.Read(dir / "missing.mp3"));
  EXPECT_EQ(info.Bitrate, "0");
  EXPECT_EQ(info.SampleRate, "0 Hz");
  EXPECT_EQ(info.DurationText, "00:00:00");
  EXPECT_EQ(info.Artist, "");
}

}  // namespace
}  // namespace kestrune
