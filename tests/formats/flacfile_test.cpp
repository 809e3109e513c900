// TFLACfile on FLAC files built byte by byte (the block walk and its guards,
// the leading ID3v2 tag, the audio byte count, the comment block) and on the
// real files of samples/flac, compared with what mutagen and ffprobe report.

#include "formats/FLACfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/byte_builders.h"
#include "support/file_cases.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

using test::le;
using namespace std::literals;

// Writes the low n bytes of v, highest byte first: be(14, 3) gives 00 00 0E. Bits above those n
// bytes are dropped without notice, so the caller has to choose n wide enough for the value.
std::string be(std::uint64_t v, int n) {
  std::string out;
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

// Block type numbers as they stand in the low seven bits of a block's first byte; the top bit is
// left free for the last-block flag that block() adds.
enum : std::uint8_t { kStreamInfo = 0, kPadding = 1, kVorbisComment = 4, kPicture = 6 };

// A metadata block: last-block flag and type, 24-bit length, body.
std::string block(std::uint8_t type, const std::string& body, bool last = false) {
  // A last padding block starts with 0x81, which is type 1 with the top bit set. The length counts
  // the body without these four header bytes and has 24 bits, so a body must stay below 16 MiB for
  // the header to be true.
  return static_cast<char>(type | (last ? 0x80 : 0)) + be(body.size(), 3) + body;
}

// Builds a whole STREAMINFO block, header included: 38 bytes, of which the body is 2+2+3+3+8+16 =
// 34. The last-block flag is not set, so a well-formed file needs another block after it.
std::string stream_info(std::uint32_t rate, int channels, int bits, std::uint64_t samples) {
  // From the top, 20 bits of rate, 3 of channels less one, 5 of bits less one and 36 of samples
  // fill the 64 bits. For 44100 Hz, 2 channels, 16 bits and 88200 samples the bytes are 0A C4 42
  // F0 00 01 58 88. A sample count of 2^36 or more would spill into the bits-per-sample field.
  const std::uint64_t packed = std::uint64_t{rate} << 44 | std::uint64_t(channels - 1) << 41 |
                               std::uint64_t(bits - 1) << 36 | samples;
  return block(kStreamInfo, be(4096, 2) + be(4096, 2)      // min and max block size
                                + be(14, 3) + be(9000, 3)  // min and max frame size
                                + be(packed, 8)            // rate, channels, bits, samples
                                + std::string(16, '\0'));  // MD5 of the audio
}

// The comment block's body: little-endian lengths, unlike everything else here.
std::string comment_body(const std::string& vendor, const std::vector<std::string>& comments) {
  // Vendor length, vendor, number of comments, then each comment behind its own length. With the
  // vendor "v" the count therefore lies at offset 5 and the first comment's length at offset 9,
  // which the tests that overwrite lengths in place rely on.
  std::string out = le(vendor.size(), 4) + vendor + le(comments.size(), 4);
  for (const auto& c : comments) out += le(c.size(), 4) + c;
  return out;
}

// A tag of zero bytes that takes up 10 + body bytes in the file. Flag 0x10 announces a footer,
// which adds 10 more bytes that the size field does not count, so a reader has to add them itself
// to find the end of the tag.
std::string id3v2_tag(std::uint32_t body, std::uint8_t flags = 0) {
  return "ID3\x03\x00"s + static_cast<char>(flags) + test::syncsafe32(body) +
         std::string(body + ((flags & 0x10) ? 10 : 0), '\0');
}

// Keeps what Read returned apart from the reader's own Valid, because the two can differ: a file
// with a FLAC marker but no usable STREAMINFO gives ok true and Valid false.
struct ReadResult {
  bool ok;
  TFLACfile reader;
};

ReadResult read_bytes(const std::string& bytes) {
  test::TempDir dir;
  test::write_file(dir / "t.flac", bytes);
  ReadResult r{false, {}};
  r.ok = r.reader.Read(dir / "t.flac");
  return r;
}

// A two-second 44.1 kHz file with comments, a picture and padding before
// 50,000 bytes of audio (200 kbit/s).
std::string typical_file(const std::string& prefix = "", const std::string& suffix = "") {
  // The last-block flag sits on the padding, so the audio begins right after it. That audio is
  // plain filler, which is enough because its size follows from where the blocks end. A prefix or
  // suffix puts tags around the file without changing the values expected from it.
  return prefix + "fLaC" + stream_info(44100, 2, 16, 88200) +
         block(kVorbisComment,
               comment_body("reference libFLAC 1.4.2",
                            {"TITLE=Les Quais", "ARTIST=Aurélie Fontaine", "ALBUM=Rive Gauche",
                             "TRACKNUMBER=4/11", "DATE=2016-03-18", "GENRE=Chanson",
                             "COMMENT=Une seule prise"})) +
         block(kPicture, std::string(3000, 'p')) + block(kPadding, std::string(512, '\0'), true) +
         std::string(50000, 'a') + suffix;
}

TEST(FLACfile, ReadsStreamValuesAndCommentsOfATypicalFile) {
  const auto [ok, r] = read_bytes(typical_file());
  ASSERT_TRUE(ok);
  EXPECT_TRUE(r.Valid);
  EXPECT_EQ(r.ID3v2Size, 0);
  EXPECT_EQ(r.SampleRateHz, 44100);
  EXPECT_EQ(r.Channels, 2);
  EXPECT_EQ(r.BitsPerSample, 16);
  EXPECT_EQ(r.Samples, 88200);
  EXPECT_EQ(r.AudioBytes, 50000);
  EXPECT_DOUBLE_EQ(r.PlayingTime(), 2.0);
  EXPECT_EQ(r.AverageBitrate(), 200);
  EXPECT_EQ(r.Title, "Les Quais");
  EXPECT_EQ(r.Artist, "Aurélie Fontaine");
  EXPECT_EQ(r.Album, "Rive Gauche");
  // The comment is "4/11"; the number before the slash is the track.
  EXPECT_EQ(r.Track, 4);
  EXPECT_EQ(r.Date, "2016-03-18");
  EXPECT_EQ(r.Genre, "Chanson");
  EXPECT_EQ(r.Comment, "Une seule prise");
  EXPECT_EQ(r.Vendor, "reference libFLAC 1.4.2");
}

// The rank of a name decides, not its place in the block: ALBUMARTIST goes before ALBUM ARTIST and
// that before ALBUM_ARTIST, and an empty value falls through to the next name. For the number of
// discs, DISCTOTAL goes before TOTALDISCS, and the part after the slash of DISCNUMBER comes last,
// so "2/3" with totals 4 and 5 gives 5.
TEST(FLACfile, AlbumValuesFromTheirCommentsInTheirOrderOfPreference) {
  struct Case {
    std::vector<std::string> comments;
    std::string album_artist;
    bool compilation;
    std::int32_t disc, disc_total;
  };
  const Case cases[] = {
      {{"ALBUM_ARTIST=Third", "ALBUM ARTIST=Second", "albumartist=First"}, "First", false, 0, 0},
      {{"ALBUM_ARTIST=Third", "ALBUM ARTIST=Second"}, "Second", false, 0, 0},
      {{"ALBUMARTIST=", "ALBUM_ARTIST=Third"}, "Third", false, 0, 0},
      {{"COMPILATION=1", "DISCNUMBER=2/3", "TOTALDISCS=4", "DISCTOTAL=5"}, "", true, 2, 5},
      {{"COMPILATION=true", "DISCNUMBER=2/3", "TOTALDISCS=4"}, "", true, 2, 4},
      {{"COMPILATION=0", "DISCNUMBER=2/3"}, "", false, 2, 3},
      // Of a name given twice the first value counts in FLAC.
      {{"COMPILATION=1", "COMPILATION=0", "DISCNUMBER=1", "DISCNUMBER=2"}, "", true, 1, 0},
  };
  for (const Case& c : cases) {
    // The checks below carry no message of their own, so a failure is tied to its case by this
    // trace.
    SCOPED_TRACE(c.comments.front());
    const auto [ok, r] = read_bytes("fLaC" + stream_info(44100, 2, 16, 88200) +
                                    block(kVorbisComment, comment_body("v", c.comments), true) +
                                    std::string(1000, 'a'));
    ASSERT_TRUE(ok);
    EXPECT_EQ(r.AlbumArtist, c.album_artist);
    EXPECT_EQ(r.Compilation, c.compilation);
    EXPECT_EQ(r.Disc, c.disc);
    EXPECT_EQ(r.DiscTotal, c.disc_total);
  }
}

TEST(FLACfile, SkipsALeadingID3v2TagAndLeavesAnID3v1TagOutOfTheAudio) {
  struct Case {
    std::string prefix, suffix;
    // Expected tag size is the 10-byte header plus the body, plus 10 for a footer: 4086 gives
    // 4096, or 4106 with flag 0x10.
    std::int64_t id3v2_size, audio_bytes;
  };
  // 3 + 125 makes the 128 bytes of an ID3v1 tag. The audio must still count 50000 bytes with it
  // appended.
  const std::string id3v1 = "TAG" + std::string(125, 'x');
  const Case cases[] = {
      {id3v2_tag(4086), "", 4096, 50000},
      {id3v2_tag(4086, 0x10), "", 4106, 50000},  // a footer follows the tag
      {"", id3v1, 0, 50000},
      {id3v2_tag(100), id3v1, 110, 50000},
  };
  for (const Case& c : cases) {
    const auto [ok, r] = read_bytes(typical_file(c.prefix, c.suffix));
    ASSERT_TRUE(ok) << c.id3v2_size;
    EXPECT_EQ(r.ID3v2Size, c.id3v2_size);
    EXPECT_EQ(r.AudioBytes, c.audio_bytes) << c.id3v2_size;
    EXPECT_EQ(r.Title, "Les Quais");
  }
  // "TAG" at 128 bytes before the end, but inside the metadata: no audio to take it from.
  const std::string tiny =
      "fLaC" + stream_info(8000, 1, 8, 8000) + block(kPadding, "TAG" + std::string(120, ' '), true);
  const auto [ok, r] = read_bytes(tiny);
  ASSERT_TRUE(ok);
  EXPECT_EQ(r.AudioBytes, 0);
}

// Each bad file is read by an object that has just read a good one, so a field that Read does not
// reset shows up as a value left over from the good file.
TEST(FLACfile, RefusesWhatIsNotFLACAndLeavesNothingOfTheFileBefore) {
  // The tag's size is in bytes 6 to 9, seven bits in each. Setting byte 7 to 0x7F makes it 127 *
  // 16384 + 100 = 2080868 bytes, while the file has little more than 50,000.
  std::string id3_too_big = id3v2_tag(100) + typical_file();
  id3_too_big[7] = 0x7F;  // claims far more than the file holds: no tag, no marker at 0
  std::string id3_not_syncsafe = id3v2_tag(100) + typical_file();
  // Byte 9 becomes 0xE4. A syncsafe byte must have its top bit clear, so this is no valid size and
  // the tag is not skipped, although a real FLAC marker stands behind it.
  id3_not_syncsafe[9] = static_cast<char>(0x80 | 100);
  const std::string cases[] = {"",
                               "fLa",
                               "FLAC" + typical_file().substr(4),
                               "OggS" + std::string(100, '\0'),
                               id3v2_tag(100),
                               id3v2_tag(100) + "xfLaC",
                               id3_too_big,
                               id3_not_syncsafe};
  for (const auto& bytes : cases) {
    test::TempDir dir;
    test::write_file(dir / "good.flac", typical_file());
    test::write_file(dir / "bad.flac", bytes);
    TFLACfile r;
    // The good file has to be read first and with success; on a fresh object the checks for empty
    // fields would prove nothing.
    ASSERT_TRUE(r.Read(dir / "good.flac"));
    // Only the first 12 bytes are printed, since some cases hold a complete file of over 50,000
    // bytes.
    EXPECT_FALSE(r.Read(dir / "bad.flac")) << bytes.substr(0, 12);
    EXPECT_FALSE(r.Valid);
    EXPECT_EQ(r.FileSizeBytes + r.ID3v2Size + r.Samples + r.AudioBytes + r.SampleRateHz, 0);
    // The joined text is empty only if each of the strings is.
    EXPECT_EQ(r.Title + r.Artist + r.Album + r.Date + r.Genre + r.Comment + r.Vendor, "");
    EXPECT_EQ(r.Track, 0);
  }
  TFLACfile r;
  EXPECT_FALSE(r.Read("/nonexistent/file.flac"));  // no exception either
}

// Read succeeds in each case because the marker is there; Valid depends on a complete STREAMINFO
// with a sample rate other than 0. Comments read before the damage stay, even when Valid is false.
// Audio is counted only once the block with the last-block flag has been passed, so a chain that
// breaks off gives 0, and a complete one gives the 5 bytes of "audio".
TEST(FLACfile, ADamagedBlockChainKeepsWhatCameBeforeIt) {
  const std::string info = stream_info(44100, 2, 16, 44100);
  const std::string comments = block(kVorbisComment, comment_body("v", {"TITLE=Before"}));
  struct Case {
    const char* what;
    std::string bytes;
    bool valid;
    std::string title;
    std::int64_t audio_bytes;
  };
  const Case cases[] = {
      {"file ends inside STREAMINFO", "fLaC" + info.substr(0, 20), false, "", 0},
      {"STREAMINFO shorter than 34 bytes", "fLaC" + block(kStreamInfo, info.substr(4, 20), true),
       false, "", 0},
      {"no last-block flag before the end", "fLaC" + info + comments, true, "Before", 0},
      {"block length past the end", "fLaC" + info + comments + block(kPadding, "xx").substr(0, 5),
       true, "Before", 0},
      {"comment block past the end", "fLaC" + info + comments.substr(0, comments.size() - 3), true,
       "", 0},
      {"reserved block type", "fLaC" + info + comments + block(127, "") + "audio", true, "Before",
       0},
      {"sample rate 0", "fLaC" + stream_info(0, 2, 16, 100) + comments, false, "Before", 0},
      {"comment blocks after the first are not read",
       "fLaC" + info + comments + block(kVorbisComment, comment_body("w", {"TITLE=After"}), true) +
           "audio",
       true, "Before", 5},
      {"STREAMINFO after the first is not read",
       "fLaC" + info + stream_info(8000, 1, 8, 1) + block(kPadding, "", true) + "audio", true, "",
       5},
  };
  for (const Case& c : cases) {
    const auto [ok, r] = read_bytes(c.bytes);
    EXPECT_TRUE(ok) << c.what;
    EXPECT_EQ(r.Valid, c.valid) << c.what;
    // The rate is also what shows that a second STREAMINFO is ignored: the one in the last case
    // says 8000.
    EXPECT_EQ(r.SampleRateHz, c.valid ? 44100 : 0) << c.what;
    EXPECT_EQ(r.Title, c.title) << c.what;
    EXPECT_EQ(r.AudioBytes, c.audio_bytes) << c.what;
  }
}

TEST(FLACfile, CommentLengthsThatLieEndTheWalkAndKeepEarlierComments) {
  const std::string info = stream_info(44100, 2, 16, 44100);
  struct Case {
    const char* what;
    std::string body;
    std::string title, artist;
  };
  // The 32 bytes that the cases below damage: vendor length at 0, count at 5, TITLE's length at 9
  // and ARTIST's at 20.
  const std::string good = comment_body("v", {"TITLE=T", "ARTIST=A"});
  std::string long_artist = good;
  // The last 12 bytes are a length and the 8 bytes of "ARTIST=A". The value lies close to the
  // 32-bit limit on purpose of the check: the string starts at 24, and 24 + 0xFFFFFFF0 in 32 bits
  // wraps to 8, which would look as if it were inside the block.
  long_artist.replace(long_artist.size() - 12, 4, le(0xFFFFFFF0u, 4));  // ARTIST's length
  std::string count_too_big = good;
  // The walk has to stop where the strings run out instead of trusting the count; both comments
  // are still read.
  count_too_big.replace(5, 4, le(0xFFFFFFFFu, 4));
  std::string vendor_too_long = good;
  // With 1000 bytes claimed in a body of 32, the place of the count is unknown, so no comment can
  // be read.
  vendor_too_long.replace(0, 4, le(1000, 4));
  // Two stray bytes follow the second comment and the count is raised to 3, so the third length
  // has only two of its four bytes.
  std::string cut_length = good + "\x05\x00"s;
  cut_length.replace(5, 4, le(3, 4));
  const Case cases[] = {
      {"the second length reaches past the block", long_artist, "T", ""},
      {"the count is larger than the strings", count_too_big, "T", "A"},
      {"the vendor length reaches past the block", vendor_too_long, "", ""},
      {"the block ends inside a length", cut_length, "T", "A"},
  };
  for (const Case& c : cases) {
    const auto [ok, r] = read_bytes("fLaC" + info + block(kVorbisComment, c.body, true) + "audio");
    ASSERT_TRUE(ok) << c.what;
    EXPECT_TRUE(r.Valid) << c.what;
    EXPECT_EQ(r.Title, c.title) << c.what;
    EXPECT_EQ(r.Artist, c.artist) << c.what;
    EXPECT_EQ(r.AudioBytes, 5) << c.what;  // the walk goes on after the block
  }
}

// PERFORMER and DESCRIPTION fill the artist and comment when the usual names are absent. Names
// match in either case but not with a blank before the equals sign, and blanks around a value are
// removed. A track that is negative or has letters after the digits becomes 0.
TEST(FLACfile, CommentsFollowTheVorbisRulesWithTheFirstValueWinning) {
  struct Case {
    std::vector<std::string> comments;
    std::string artist, title, comment;
    std::int32_t track;
  };
  // The limit of 250 bytes covers the name too: "TITLE=" and 243 x make 249, so byte 250 is C3,
  // the first half of "é". Half a character would be invalid UTF-8, so it goes as well and 243
  // bytes remain.
  const std::string long_title = "TITLE=" + std::string(243, 'x') + "\xC3\xA9" + "yyy";
  const Case cases[] = {
      {{"ARTIST=First", "ARTIST=Second"}, "First", "", "", 0},
      {{"ARTIST=", "ARTIST=Second"}, "Second", "", "", 0},  // an empty value does not count
      {{"PERFORMER=Orchestra", "DESCRIPTION=Live"}, "Orchestra", "", "Live", 0},
      {{"artist=lower", "title=  blanks  "}, "lower", "blanks", "", 0},
      {{"ARTIST =blank before the equals sign"}, "", "", "", 0},
      {{"TRACKNUMBER=300"}, "", "", "", 300},  // not cut to 8 bits
      {{"TRACKNUMBER=-3"}, "", "", "", 0},
      {{"TRACKNUMBER=7a"}, "", "", "", 0},
      {{long_title}, "", std::string(243, 'x'), "", 0},  // 250 bytes: the cut "é" is dropped
      {{"TITLE=Caf\xC3"}, "", "Caf", "", 0},
  };
  for (const Case& c : cases) {
    const auto [ok, r] = read_bytes("fLaC" + stream_info(44100, 2, 16, 1) +
                                    block(kVorbisComment, comment_body("v", c.comments), true));
    ASSERT_TRUE(ok);
    EXPECT_EQ(r.Artist, c.artist) << c.comments[0];
    EXPECT_EQ(r.Title, c.title) << c.comments[0];
    EXPECT_EQ(r.Comment, c.comment) << c.comments[0];
    EXPECT_EQ(r.Track, c.track) << c.comments[0];
  }
}

TEST(FLACfile, UnknownLengthOrRateGivesNoPlayingTimeAndNoBitrate) {
  // One case lacks the sample count and the other the rate. Each would otherwise lead to a
  // division by zero, in the bitrate or in the playing time.
  for (const auto& info : {stream_info(44100, 2, 16, 0), stream_info(0, 2, 16, 44100)}) {
    const auto [ok, r] = read_bytes("fLaC" + info + block(kPadding, "", true) + "audio");
    ASSERT_TRUE(ok);
    EXPECT_EQ(r.PlayingTime(), 0.0);
    EXPECT_EQ(r.AverageBitrate(), 0);
  }
  // One sample of a terabyte: the figure is capped, not wrapped.
  TFLACfile r;
  // The fields are set by hand, as no test could write a file of this size. One sample at this
  // rate lasts about 1.5 microseconds.
  r.SampleRateHz = 655350;
  r.Samples = 1;
  r.AudioBytes = std::int64_t{1} << 40;
  // 2^43 bits * 655350 per second is about 5.8e18 bit/s, which still fits in 64 bits, but the
  // result in kbit/s is far above the 32-bit maximum expected here.
  EXPECT_EQ(r.AverageBitrate(), 2147483647);
}

// The real files: expected values written by tests/fixtures/make_flac.py.
class FLACSample : public testing::TestWithParam<std::string> {};

// The parameter is the path of a JSON file, which names its sample relative to samples/ and holds
// the expected values. A file that cannot be opened or parsed throws and so fails the test.
TEST_P(FLACSample, ReadsWhatMutagenAndFfprobeReport) {
  std::ifstream in(GetParam());
  const auto expected = nlohmann::json::parse(in);
  const auto& reader = expected.at("reader");
  TFLACfile r;
  ASSERT_TRUE(r.Read(test::source_path("samples/" + expected.at("sample").get<std::string>())));
  EXPECT_TRUE(r.Valid);
  // Lookups with at() throw on a missing key, so an incomplete fixture fails instead of passing
  // against a default. Ogg alone may be left out and then counts as false.
  const auto& f = reader.at("fields");
  EXPECT_EQ(r.Title, f.at("Title"));
  EXPECT_EQ(r.Artist, f.at("Artist"));
  EXPECT_EQ(r.Album, f.at("Album"));
  EXPECT_EQ(r.Date, f.at("Date"));
  EXPECT_EQ(r.Genre, f.at("Genre"));
  EXPECT_EQ(r.Comment, f.at("Comment"));
  EXPECT_EQ(r.Track, f.at("Track"));
  EXPECT_EQ(r.Vendor, f.at("Vendor"));
  EXPECT_EQ(r.SampleRateHz, f.at("SampleRateHz"));
  EXPECT_EQ(r.Channels, f.at("Channels"));
  EXPECT_EQ(r.BitsPerSample, f.at("BitsPerSample"));
  EXPECT_EQ(r.Samples, f.at("Samples"));
  EXPECT_EQ(r.ID3v2Size, f.at("ID3v2Size"));
  EXPECT_EQ(r.AverageBitrate(), f.at("AverageBitrate"));
  EXPECT_EQ(r.Ogg, f.value("Ogg", false));
  // The first duration has to match to a microsecond; ffprobe's own figure may differ by up to a
  // second.
  EXPECT_NEAR(r.PlayingTime(), reader.at("PlayingTime").get<double>(), 1e-6);
  EXPECT_NEAR(r.PlayingTime(), reader.at("FfprobeDuration").get<double>(), 1.0);
}

// The cases come from the directory listing, so a new expected file there becomes a test without a
// change here.
INSTANTIATE_TEST_SUITE_P(Samples, FLACSample,
                         testing::ValuesIn(test::files_in("tests/fixtures/expected/flac")),
                         test::stem_case_name);

}  // namespace
}  // namespace kestrune
