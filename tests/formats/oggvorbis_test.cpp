// TOggVorbis over Ogg files built byte by byte: stream values, the comment
// rules, the search for the last page and the comment packet across pages.

#include "formats/OggVorbis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "formats/ogg_test_pages.h"
#include "support/byte_builders.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

using test::ogg::build;
using test::ogg::comment_header;
using test::ogg::FileSpec;
using test::ogg::le32;

constexpr const char* kVendor = "Xiph.Org libVorbis I 20200704";

// Writes the bytes to a temporary file and reads it.
struct ReadResult {
  bool ok;
  TOggVorbis reader;
};

ReadResult read_bytes(const std::string& bytes) {
  test::TempDir dir;
  const std::string path = dir / "t.ogg";
  test::write_file(path, bytes);
  ReadResult r{false, {}};
  r.ok = r.reader.Read(path);
  return r;
}

ReadResult read_comments(const std::vector<std::string>& comments) {
  FileSpec s;
  s.comments = comment_header(kVendor, comments);
  return read_bytes(build(s));
}

void expect_reset(const TOggVorbis& r) {
  EXPECT_EQ(r.FileSizeBytes, 0);
  EXPECT_EQ(r.Channels, 0);
  EXPECT_EQ(r.SampleRateHz, 0);
  EXPECT_EQ(r.NominalBitrate, 0);
  EXPECT_EQ(r.Samples, 0);
  EXPECT_EQ(r.ID3v2Size, 0);
  EXPECT_EQ(r.Title + r.Artist + r.Album + r.Date + r.Genre + r.Comment + r.Vendor, "");
  EXPECT_EQ(r.Track, 0);
}

// An ID3v2 header of the given total size (header + body), syncsafe size.
std::string id3v2_tag(std::uint32_t total, std::uint8_t flags = 0) {
  const std::uint32_t body = total - 10 - ((flags & 0x10) ? 10 : 0);
  std::string out = "ID3";
  out += '\x03';                    // version 2.3
  out += '\x00';                    // revision
  out += static_cast<char>(flags);  // flags (0x10: footer present)
  out += test::syncsafe32(body);
  out.resize(total, '\0');
  return out;
}

TEST(OggVorbis, ReadsStreamValuesAndCommentsOfAPlainFile) {
  FileSpec s;
  s.channels = 2;
  s.rate = 44100;
  s.nominal_bitrate = 112500;  // 112.5 kbit/s: the half goes to the even 112
  s.last_granule = 441000;     // ten seconds
  s.comments =
      comment_header(kVendor, {"TITLE=Harbour Lights", "ARTIST=The Lanterns of Vey",
                               "ALBUM=Salt and Cedar", "TRACKNUMBER=7/12", "DATE=2004-05-06",
                               "GENRE=Folk", "COMMENT=Take two", "REPLAYGAIN_TRACK_GAIN=-3.2 dB"});
  // Audio sized so that the whole file is 160000 bytes: 128 kbit/s over ten seconds.
  for (int i = 0; i < 3; ++i) s.audio_bytes = 160000 - (build(s).size() - s.audio_bytes);
  const std::string bytes = build(s);
  ASSERT_EQ(bytes.size(), 160000u);

  const auto [ok, r] = read_bytes(bytes);
  ASSERT_TRUE(ok);
  EXPECT_EQ(r.FileSizeBytes, 160000);
  EXPECT_EQ(r.Channels, 2);
  EXPECT_EQ(r.SampleRateHz, 44100);
  EXPECT_EQ(r.NominalBitrate, 112);
  EXPECT_EQ(r.Samples, 441000);
  EXPECT_EQ(r.ID3v2Size, 0);
  EXPECT_DOUBLE_EQ(r.PlayingTime(), 10.0);
  EXPECT_EQ(r.AverageBitrate(), 128);
  EXPECT_EQ(r.Title, "Harbour Lights");
  EXPECT_EQ(r.Artist, "The Lanterns of Vey");
  EXPECT_EQ(r.Album, "Salt and Cedar");
  EXPECT_EQ(r.Track, 7);
  EXPECT_EQ(r.Date, "2004-05-06");
  EXPECT_EQ(r.Genre, "Folk");
  EXPECT_EQ(r.Comment, "Take two");
  EXPECT_EQ(r.Vendor, kVendor);
}

TEST(OggVorbis, RefusesFilesThatDoNotStartWithAVorbisIdentificationPage) {
  FileSpec good;
  std::string bad_magic = build(good);
  bad_magic[28] = 'V';  // "\x01Vorbis" in the first packet
  FileSpec too_big_id3;
  // Claims 100000 bytes in a far smaller file: taken as no tag, so the page
  // is looked for at offset 0, where "ID3" stands.
  too_big_id3.prefix = id3v2_tag(4096);
  too_big_id3.prefix[6] = 0;
  too_big_id3.prefix[7] = 6;
  const std::string cases[] = {"", "RIFF" + std::string(400, '\0'), bad_magic, build(too_big_id3),
                               "OggS"};
  for (const auto& bytes : cases) {
    test::TempDir dir;
    test::write_file(dir / "good.ogg", build(good));
    test::write_file(dir / "bad.ogg", bytes);
    TOggVorbis r;
    ASSERT_TRUE(r.Read(dir / "good.ogg"));
    EXPECT_FALSE(r.Read(dir / "bad.ogg")) << bytes.size();
    expect_reset(r);  // nothing of the good file is left
  }
}

TEST(OggVorbis, OpeningFailureReachesTheCaller) {
  test::TempDir dir;
  TOggVorbis r;
  EXPECT_THROW(r.Read(dir / "missing.ogg"), std::runtime_error);
  EXPECT_THROW(r.Read(dir.path()), std::runtime_error);  // a folder
}

TEST(OggVorbis, SkipsALeadingID3v2TagAndLeavesItOutOfTheEstimates) {
  struct Case {
    std::uint8_t flags;
    std::int32_t size;
  };
  for (const Case c : {Case{0x00, 4096}, Case{0x10, 4106}}) {
    FileSpec s;
    s.prefix = id3v2_tag(static_cast<std::uint32_t>(c.size), c.flags);
    s.last_granule = ~0ull;  // no usable position: the nominal estimate counts
    s.nominal_bitrate = 64000;
    const std::string bytes = build(s);
    const auto [ok, r] = read_bytes(bytes);
    ASSERT_TRUE(ok) << c.size;
    EXPECT_EQ(r.ID3v2Size, c.size);
    EXPECT_EQ(r.SampleRateHz, 44100);
    const double audio = static_cast<double>(bytes.size() - static_cast<std::size_t>(c.size));
    EXPECT_DOUBLE_EQ(r.PlayingTime(), audio / 64 / 2 / 125 * 2);
    // The average over the estimated time is the nominal bitrate again.
    EXPECT_EQ(r.AverageBitrate(), 64);
  }
}

TEST(OggVorbis, BitrateIsTheAudioPagesOverTheGranuleTime) {
  // 100 KB of cover art in the comment packet, laid out over many pages as
  // taggers do: an average over the whole file would read some 176 kbit/s.
  FileSpec s;
  s.comments = comment_header(
      kVendor, {"METADATA_BLOCK_PICTURE=" + std::string(100000, 'Q'), "TITLE=Cover first"});
  s.header_segments_per_page = 16;
  s.nominal_bitrate = 160000;  // what the encoder aimed at; not what counts
  s.last_granule = 441000;     // ten seconds
  const std::size_t header_bytes = test::ogg::headers(s).size();
  // Audio pages of 120000 bytes in all: 96 kbit/s over ten seconds.
  for (int i = 0; i < 3; ++i)
    s.audio_bytes = 120000 - (build(s).size() - header_bytes - s.audio_bytes);
  ASSERT_EQ(build(s).size() - header_bytes, 120000u);

  ReadResult got = read_bytes(build(s));
  ASSERT_TRUE(got.ok);
  const TOggVorbis& r = got.reader;
  EXPECT_EQ(r.Title, "Cover first");
  EXPECT_EQ(r.AudioOffset, static_cast<std::int64_t>(header_bytes));
  EXPECT_EQ(r.AverageBitrate(), 96);

  // The same behind an ID3v2 tag: the offset counts from the file's start.
  s.prefix = id3v2_tag(4096);
  got = read_bytes(build(s));
  EXPECT_EQ(r.AudioOffset, static_cast<std::int64_t>(header_bytes) + 4096);
  EXPECT_EQ(r.AverageBitrate(), 96);

  // No usable granule position: the nominal bitrate, not an average over a
  // time that was itself estimated from it.
  s.last_granule = ~0ull;
  got = read_bytes(build(s));
  EXPECT_EQ(r.AverageBitrate(), 160);

  // Header pages that do not lead to the audio (a damaged page after the
  // comment packet's first page): the whole file after an ID3v2 tag stands in.
  s.last_granule = 441000;
  std::string damaged = build(s);
  const std::size_t second_header_page = damaged.find("OggS", 4096 + 58 + 4);
  damaged[second_header_page + damaged.substr(second_header_page + 4).find("OggS") + 4] = 'X';
  got = read_bytes(damaged);
  EXPECT_EQ(r.AudioOffset, 0);
  EXPECT_EQ(r.AverageBitrate(), std::lround(static_cast<double>(damaged.size() - 4096) / 10 / 125));
}

TEST(OggVorbis, CommentNamesAndValues) {
  struct Case {
    std::vector<std::string> comments;
    std::string title, artist, comment;
  };
  const Case cases[] = {
      {{"artist=Foo"}, "", "Foo", ""},                   // names in any case
      {{"ARTIST =Foo"}, "", "", ""},                     // a blank makes another name
      {{"TITLE=  Foo  "}, "Foo", "", ""},                // value trimmed
      {{"TITLE=a=b"}, "a=b", "", ""},                    // the first '=' splits
      {{"TITLE=One", "TITLE=Two"}, "Two", "", ""},       // the later one wins
      {{"TITLE=One", "TITLE="}, "", "", ""},             // also when empty
      {{"PERFORMER=Bar"}, "", "Bar", ""},                // fallback for ARTIST
      {{"ARTIST=", "PERFORMER=Bar"}, "", "Bar", ""},     //
      {{"PERFORMER=Bar", "ARTIST=Foo"}, "", "Foo", ""},  // ARTIST wins
      {{"DESCRIPTION=d"}, "", "", "d"},                  // fallback for COMMENT
      {{"COMMENT=c", "DESCRIPTION=d"}, "", "", "c"},     //
      {{"TITLE=M\xC3\xBC"}, "M\xC3\xBC", "", ""},        // UTF-8 decoded
      {{"TITLE=Caf\xC3"}, "Caf", "", ""},                // cut sequence dropped
      {{"TITLE=Bj\xF6rk"}, "Bj", "", ""},                // not UTF-8: ends there
      {{"ENCODER=x", "TITLE=T"}, "T", "", ""},           // unknown names passed over
  };
  for (const auto& c : cases) {
    const auto [ok, r] = read_comments(c.comments);
    ASSERT_TRUE(ok);
    EXPECT_EQ(r.Title, c.title) << c.comments[0];
    EXPECT_EQ(r.Artist, c.artist) << c.comments[0];
    EXPECT_EQ(r.Comment, c.comment) << c.comments[0];
  }
}

TEST(OggVorbis, LooksAtTheFirst250BytesOfEachStringAndPassesOverTheRest) {
  std::string long_value;
  while (long_value.size() < 392) long_value += "0123456789";
  long_value.resize(392);
  const std::string long_comment = "COMMENT=" + long_value;  // 400 bytes
  const auto [ok, r] = read_comments({long_comment, "TITLE=After the long one"});
  ASSERT_TRUE(ok);
  EXPECT_EQ(r.Comment, long_value.substr(0, 250 - 8));
  EXPECT_EQ(r.Title, "After the long one");
}

TEST(OggVorbis, TrackNumberFromText) {
  struct Case {
    const char* text;
    std::uint16_t track;
  };
  for (const Case c : {Case{"7/12", 7}, Case{"07", 7}, Case{"7a", 0}, Case{"300", 44}, Case{"", 0},
                       Case{"$1F", 31}, Case{"-1", 255}, Case{"/12", 0}}) {
    const auto [ok, r] = read_comments({std::string("TRACKNUMBER=") + c.text});
    ASSERT_TRUE(ok);
    EXPECT_EQ(r.Track, c.track) << c.text;
  }
}

TEST(OggVorbis, VendorIsTheFirstStringWithoutAnEqualsSign) {
  FileSpec s;
  s.comments = comment_header("TITLE=From the vendor", {"Plain words", "Later words", "ALBUM=A"});
  const auto [ok, r] = read_bytes(build(s));
  ASSERT_TRUE(ok);
  EXPECT_EQ(r.Title, "From the vendor");  // read as a comment
  EXPECT_EQ(r.Vendor, "Plain words");
  EXPECT_EQ(r.Album, "A");
}

std::string without_framing(std::string header) {
  header.pop_back();
  return header;
}

TEST(OggVorbis, TheCommentWalkEndsWithThePacketWhateverTheCountSays) {
  // The packet after the comment header holds bytes that read like a comment.
  const std::string setup_like_comment = le32(9) + "GENRE=Bad";
  struct Case {
    const char* what;
    std::string comments;
    std::string title, genre;
  };
  const Case cases[] = {
      {"huge count", comment_header(kVendor, {"TITLE=T"}, 0x7FFFFFFF), "T", ""},
      {"top bit set: no comments", comment_header(kVendor, {"TITLE=T"}, 0x80000000u), "", ""},
      {"count below the real number", comment_header(kVendor, {"TITLE=T", "GENRE=G"}, 1), "T", ""},
      // The packet ends after TITLE; the next packet is not read as comments.
      {"count beyond the packet", without_framing(comment_header(kVendor, {"TITLE=T"}, 2)), "T",
       ""},
      // A length far beyond the file: what the packet holds of the string is
      // looked at, then the walk ends.
      {"length beyond the file",
       without_framing(comment_header(kVendor, {"TITLE=T"}, 3)) + le32(0xFFFFFFF0u) + "GENRE=G",
       "T", "G"},
  };
  for (const auto& c : cases) {
    FileSpec s;
    s.comments = c.comments;
    s.setup = setup_like_comment;  // the following packet on the same page
    const auto [ok, r] = read_bytes(build(s));
    ASSERT_TRUE(ok) << c.what;
    EXPECT_EQ(r.Title, c.title) << c.what;
    EXPECT_EQ(r.Genre, c.genre) << c.what;
    EXPECT_EQ(r.Samples, 441000) << c.what;
  }
}

TEST(OggVorbis, ReadsACommentPacketThatRunsOverSeveralPages) {
  // Cover art before the tags, as taggers write it: the packet fills two
  // pages and goes on on a third.
  const std::string picture = "METADATA_BLOCK_PICTURE=" + std::string(1200, 'Q');
  // A vendor of 736 bytes puts TITLE's text 10 bytes before the end of the
  // first page's 765 bytes, so the string itself straddles the boundary.
  FileSpec s;
  s.comments = comment_header(std::string(736, 'v'),
                              {"TITLE=Straddling the page boundary", picture, "ARTIST=Mira Okonkwo",
                               "ALBUM=Weather Systems", "TRACKNUMBER=3"});
  s.header_segments_per_page = 3;
  const auto [ok, r] = read_bytes(build(s));
  ASSERT_TRUE(ok);
  EXPECT_EQ(r.Title, "Straddling the page boundary");
  EXPECT_EQ(r.Artist, "Mira Okonkwo");
  EXPECT_EQ(r.Album, "Weather Systems");
  EXPECT_EQ(r.Track, 3);
  EXPECT_EQ(r.Vendor, std::string(250, 'v'));  // seen through its first 250 bytes
  EXPECT_EQ(r.Samples, 441000);
}

TEST(OggVorbis, WithoutACommentHeaderTheStreamValuesStillCount) {
  FileSpec s;
  s.comments = "\x04vorbis" + le32(0);
  const auto [ok, r] = read_bytes(build(s));
  ASSERT_TRUE(ok);
  EXPECT_EQ(r.SampleRateHz, 44100);
  EXPECT_EQ(r.Samples, 441000);
  EXPECT_EQ(r.Title + r.Artist + r.Album + r.Date + r.Genre + r.Comment + r.Vendor, "");
  EXPECT_EQ(r.Track, 0);
}

TEST(OggVorbis, PlayingTimeFromTheLastPageOrTheNominalBitrate) {
  // The last audio page is 27 + 16 + 4079 bytes long; the tail follows it.
  constexpr std::size_t kLastPage = 27 + 16 + 4079;
  struct Case {
    const char* what;
    std::uint8_t channels;
    std::uint64_t granule;
    std::string tail;
    std::int64_t samples;
    bool estimated;
  };
  const Case cases[] = {
      {"granule of the last page", 2, 441000, "", 441000, false},
      {"all bits set", 2, ~0ull, "", -1, true},
      // The nominal bitrate is the stream's, not a channel's: the estimate
      // is the same for any number of channels.
      {"mono", 1, ~0ull, "", -1, true},
      {"six channels", 6, ~0ull, "", -1, true},
      {"beyond 32 bits", 2, 44100ull * 54000, "", 44100ll * 54000, false},
      {"page start 12060 bytes before the end", 2, 441000, std::string(12060 - kLastPage, '\0'),
       441000, false},
      {"page start 12061 bytes before the end", 2, 441000, std::string(12061 - kLastPage, '\0'), 0,
       true},
      // A page cut off 10 bytes before the end, after the low half of its
      // granule position: the missing bytes read as zero.
      {"page start 10 bytes before the end", 2, 441000, std::string("OggS\0\0", 6) + le32(1234),
       1234, false},
  };
  for (const auto& c : cases) {
    FileSpec s;
    s.channels = c.channels;
    s.nominal_bitrate = 96000;
    s.last_granule = c.granule;
    s.audio_bytes = 3 * 4079;  // three full audio pages
    s.suffix = c.tail;
    const std::string bytes = build(s);
    const auto [ok, r] = read_bytes(bytes);
    ASSERT_TRUE(ok) << c.what;
    EXPECT_EQ(r.Samples, c.samples) << c.what;
    const double estimate = static_cast<double>(bytes.size()) / 96 / 125;
    EXPECT_DOUBLE_EQ(r.PlayingTime(), c.estimated ? estimate : c.samples / 44100.0) << c.what;
    // An estimated time and the bitrate come from the same nominal rate.
    if (c.estimated) {
      EXPECT_EQ(r.AverageBitrate(), 96) << c.what;
    }
  }
}

TEST(OggVorbis, DecodeUtf8StopsAtTheFirstBrokenSequence) {
  struct Case {
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"M\xC3\xBC", u"M\u00FC"},
      {"\xE2\x82\xAC 5", u"\u20AC 5"},
      {"Caf\xC3", u"Caf"},
      {"a\xC3(b", u"a"},
      {"a\xE2\x82", u"a"},
      {"\xF0\x9F\x8E\xB5!", u"\U0001F3B5!"},  // four bytes: a surrogate pair
      {"x\xF0\x9F\x8E", u"x"},                // four-byte sequence cut off
      {"\xC0\xAF", u"/"},                     // lenient: overlong forms decode
  };
  for (const auto& c : cases) EXPECT_EQ(oggvorbis::DecodeUtf8(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace kestrune
