// TWMAfile on ASF headers built byte by byte: the object walk and its guards,
// the stream value limits, the two tag objects and the track number rules.

#include "formats/WMAfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/byte_builders.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

using test::le;
using test::u16;

using namespace std::literals;

// Little-endian numbers and UTF-16LE text as bytes.
std::string guid(const AsfGuid& g) { return std::string(g.begin(), g.end()); }

// An object: GUID, 64-bit size (the object header included), body.
std::string object(const AsfGuid& g, const std::string& body) {
  return guid(g) + le(24 + body.size(), 8) + body;
}

std::string file_properties(std::uint32_t max_bitrate, std::uint64_t play_duration = 0,
                            std::uint64_t preroll = 0, std::uint32_t flags = 0) {
  return object(AsfFilePropertiesObject,
                std::string(40, '\0')       // file ID, file size, creation date, packet count
                    + le(play_duration, 8)  // play duration, 100-ns units
                    + le(0, 8)              // send duration
                    + le(preroll, 8)        // preroll, milliseconds
                    + le(flags, 4)          // flags: 1 broadcast, 2 seekable
                    + le(0, 8)              // minimum and maximum packet size
                    + le(max_bitrate, 4));
}

std::string stream_properties(std::uint16_t channels, std::uint32_t rate, std::uint32_t bps) {
  return object(AsfStreamPropertiesObject,
                std::string(54, '\0')  // stream type ... type-specific lengths, flags, reserved
                    + le(0x161, 2)     // format tag: WMA version 2
                    + le(channels, 2)  // channels
                    + le(rate, 4)      // samples per second
                    + le(bps, 4)       // average bytes per second
                    + le(4, 2)         // block align
                    + le(16, 2)        // bits per sample
                    + le(0, 2));       // extra size
}

// Strings as given (raw bytes, so a test can leave out the terminating zero).
std::string content_description(const std::string& title, const std::string& author,
                                const std::string& description) {
  const std::string copyright = u16(u"(c)");
  return object(AsfContentDescriptionObject,
                le(title.size(), 2) + le(author.size(), 2) + le(copyright.size(), 2) +
                    le(description.size(), 2) + le(0, 2)  // rating length
                    + title + author + copyright + description);
}

struct Descriptor {
  std::u16string name;
  std::uint16_t type;
  std::string value;
};
Descriptor text(std::u16string name, std::u16string value) {
  return {std::move(name), 0, u16(value) + le(0, 2)};  // with its terminating zero
}
Descriptor dword(std::u16string name, std::uint32_t value) {
  return {std::move(name), 3, le(value, 4)};
}

std::string extended_content(std::initializer_list<Descriptor> descriptors) {
  std::string body = le(descriptors.size(), 2);
  for (const auto& d : descriptors) {
    body += le(d.name.size() * 2 + 2, 2) + u16(d.name) + le(0, 2)  // name with its zero
            + le(d.type, 2) + le(d.value.size(), 2) + d.value;
  }
  return object(AsfExtendedContentDescriptionObject, body);
}

// Header Object around the given objects, followed by the start of a Data
// Object; `count` defaults to the number of objects.
std::string asf(const std::vector<std::string>& objects, std::int64_t count = -1) {
  std::string children;
  for (const auto& o : objects) children += o;
  const std::string data_object = guid({0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9,
                                        0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}) +
                                  le(50, 8) + std::string(26, '\0');
  return guid(AsfHeaderObject) + le(30 + children.size(), 8)                      // size
         + le(count < 0 ? objects.size() : static_cast<std::uint64_t>(count), 4)  // count
         + "\x01\x02"                                                             // reserved
         + children + data_object;
}

// Stream objects that pass the limits.
const std::string kFileProps = file_properties(128000);
const std::string kStreamProps = stream_properties(2, 44100, 16000);

class WmaFileTest : public testing::Test {
 protected:
  bool read(const std::string& bytes) {
    test::write_file(path_, bytes);
    return wma_.Read(path_);
  }
  test::TempDir dir_;
  std::string path_ = dir_ / "t.wma";
  TWMAfile wma_;
};

TEST_F(WmaFileTest, TakesStreamValuesAndContentDescription) {
  const std::string bytes =
      asf({file_properties(128000), stream_properties(2, 44100, 16001),
           content_description(u16(u"Tide Pools\0"sv), u16(u"Marla Quist\0"sv), u16(u"live\0"sv))});
  ASSERT_TRUE(read(bytes));
  EXPECT_TRUE(wma_.Valid);
  EXPECT_EQ(wma_.FileSizeBytes, static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(wma_.Channels, 2);
  EXPECT_EQ(wma_.SampleRateHz, 44100);
  EXPECT_EQ(wma_.AverageBitrate, 128);  // 16001 * 8 / 1000 = 128.008, truncated
  EXPECT_DOUBLE_EQ(wma_.PlayingTime, bytes.size() * 8.0 / 128000);
  // Terminating zeros fall away with the trimming.
  EXPECT_EQ(wma_.Title, u"Tide Pools");
  EXPECT_EQ(wma_.Artist, u"Marla Quist");
  EXPECT_EQ(wma_.Comment, u"live");
  EXPECT_EQ(wma_.Track, 0);
}

TEST_F(WmaFileTest, PlayingTimeOfALargeFileUsesItsFullLength) {
  test::write_file(path_, asf({file_properties(128000), stream_properties(2, 44100, 16000)}));
  std::filesystem::resize_file(path_, 300000000);  // sparse: no 300 MB written
  ASSERT_TRUE(wma_.Read(path_));
  EXPECT_EQ(wma_.FileSizeBytes, 300000000);
  EXPECT_DOUBLE_EQ(wma_.PlayingTime, 18750.0);
}

TEST_F(WmaFileTest, PlayingTimeIsTheStatedDurationLessThePreroll) {
  // A 5 s stream with 3 s of preroll, in a header padded (as a picture
  // would) to 80000 bytes: the estimate from the length would give 5 s only
  // by chance, here 80000 * 8 / 32000 = 20 s.
  const std::string pad = object({0x99}, std::string(80000, 'P'));
  struct Case {
    const char* what;
    std::uint64_t play_duration, preroll;
    std::uint32_t flags;
    bool stated;
  };
  const Case cases[] = {
      {"play duration less preroll", 80'000'000, 3000, 2, true},
      {"no preroll", 50'000'000, 0, 0, true},
      {"broadcast: durations not known yet", 80'000'000, 3000, 1, false},
      {"no duration", 0, 0, 0, false},
      {"preroll longer than the play duration", 20'000'000, 3000, 0, false},
      {"more than the bytes could fill at 1 kbit/s", 10'000'000'000'000, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = asf({file_properties(32000, c.play_duration, c.preroll, c.flags),
                                   stream_properties(2, 44100, 4000), pad});
    ASSERT_TRUE(read(bytes));
    const double stated = static_cast<double>(c.play_duration) / 1e7 - c.preroll / 1e3;
    EXPECT_DOUBLE_EQ(wma_.PlayingTime, c.stated ? stated : bytes.size() * 8.0 / 32000);
  }
}

struct LimitCase {
  std::uint32_t max_bitrate;
  std::uint16_t channels;
  std::uint32_t rate;
  std::uint32_t bps;
  bool valid;
};

TEST_F(WmaFileTest, StreamValuesOutsideTheLimitsAreDroppedButTheTagsKept) {
  const LimitCase cases[] = {
      {319999, 2, 44100, 16000, true},  {320000, 2, 44100, 16000, false},
      {0, 2, 44100, 16000, false},      {0x80000000u, 2, 44100, 16000, false},  // negative
      {128000, 1, 44100, 16000, true},  {128000, 0, 44100, 16000, false},
      {128000, 6, 44100, 16000, false}, {128000, 0x102, 44100, 16000, false},  // low byte 2
      {128000, 2, 7999, 16000, false},  {128000, 2, 8000, 16000, true},
      {128000, 2, 96000, 16000, true},  {128000, 2, 96001, 16000, false},
      {128000, 2, 44100, 39999, true},  {128000, 2, 44100, 40000, false},
      {128000, 2, 44100, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.max_bitrate << " bit/s, " << c.channels << " ch, "
                                    << c.rate << " Hz, " << c.bps << " B/s");
    ASSERT_TRUE(
        read(asf({file_properties(c.max_bitrate), stream_properties(c.channels, c.rate, c.bps),
                  extended_content({text(u"WM/AlbumTitle", u"Low Sun")})})));
    EXPECT_EQ(wma_.Valid, c.valid);
    EXPECT_EQ(wma_.SampleRateHz, c.valid ? static_cast<std::int32_t>(c.rate) : 0);
    EXPECT_EQ(wma_.AverageBitrate, c.valid ? static_cast<std::int32_t>(c.bps * 8 / 1000) : 0);
    EXPECT_EQ(wma_.PlayingTime > 0, c.valid);
    EXPECT_EQ(wma_.Channels, c.valid ? c.channels : 0);
    EXPECT_EQ(wma_.Album, u"Low Sun");
  }
}

TEST_F(WmaFileTest, WithoutStreamObjectsNothingButTheTagsIsTaken) {
  ASSERT_TRUE(read(asf({content_description(u16(u"T"), u16(u"A"), "")})));
  EXPECT_FALSE(wma_.Valid);
  EXPECT_EQ(wma_.SampleRateHz, 0);
  EXPECT_EQ(wma_.Title, u"T");
  EXPECT_EQ(wma_.Artist, u"A");
}

TEST_F(WmaFileTest, DescriptorNamesMatchWhateverTheirCaseAndBlanks) {
  ASSERT_TRUE(read(asf({kFileProps, kStreamProps,
                        extended_content({
                            {u"WM/IsVBR", 2, le(1, 4)},                 // Boolean
                            {u"WM/Picture", 1, std::string(600, 'p')},  // byte array
                            text(u"wm/albumtitle", u"Harbour Lights"),
                            text(u" WM/Genre ", u"Folk"),
                            text(u"WM/YEAR", u"1987"),
                            {u"WM/Year", 3, le(1999, 4)},  // a number: passed over
                            text(u"wm/Title", u"Night Ferry"),
                            text(u"\tWM/Author\x01", u"The Quays"),
                            text(u"WM/Description", u"  first press  "),
                            text(u"WM/GenreX", u"Not a genre"),
                            text(u"WM /Genre", u"Not a genre either"),
                        })})));
  EXPECT_TRUE(wma_.Valid);
  EXPECT_EQ(wma_.Album, u"Harbour Lights");
  EXPECT_EQ(wma_.Genre, u"Folk");
  EXPECT_EQ(wma_.Year, u"1987");
  EXPECT_EQ(wma_.Title, u"Night Ferry");
  EXPECT_EQ(wma_.Artist, u"The Quays");
  EXPECT_EQ(wma_.Comment, u"first press");
}

TEST_F(WmaFileTest, TheLaterObjectDecidesTheSharedTexts) {
  // An empty descriptor text replaces the Content Description title; a
  // zero-length Content Description string leaves the descriptor's author.
  ASSERT_TRUE(read(asf({content_description(u16(u"X"), "", ""),
                        extended_content({text(u"WM/Title", u""), text(u"WM/Author", u"Ada")}),
                        content_description("", "", u16(u"note")),
                        extended_content({text(u"WM/Genre", u"Jazz")}),
                        extended_content({text(u"WM/Genre", u"Blues")})})));
  EXPECT_EQ(wma_.Title, u"");
  EXPECT_EQ(wma_.Artist, u"Ada");
  EXPECT_EQ(wma_.Comment, u"note");
  EXPECT_EQ(wma_.Genre, u"Blues");
}

TEST_F(WmaFileTest, TrackNumberIsOneBasedAndWmTrackZeroBased) {
  struct Case {
    const char* what;
    std::vector<Descriptor> descriptors;
    std::int32_t track;
  };
  const Case cases[] = {
      {"none", {}, 0},
      {"TrackNumber text", {text(u"WM/TrackNumber", u"7")}, 7},
      {"TrackNumber number", {dword(u"WM/TrackNumber", 7)}, 7},
      {"TrackNumber WORD", {{u"WM/TrackNumber", 5, le(9, 2)}}, 9},
      {"TrackNumber trimmed hex", {text(u"WM/TrackNumber", u" 0x0A\t")}, 10},
      {"Track text", {text(u"WM/Track", u"6")}, 7},
      {"Track number", {dword(u"WM/Track", 6)}, 7},
      {"TrackNumber wins", {text(u"WM/Track", u"8"), text(u"WM/TrackNumber", u"3")}, 3},
      {"n of m", {text(u"WM/TrackNumber", u"3/10")}, 3},
      {"Track n of m", {text(u"WM/Track", u"2/10")}, 3},
      {"not a number falls back", {text(u"WM/TrackNumber", u"x/12"), text(u"WM/Track", u"4")}, 5},
      {"not a number", {text(u"WM/TrackNumber", u"/12")}, 0},
      {"later replaces", {text(u"WM/TrackNumber", u"2"), text(u"WM/TrackNumber", u"x")}, 0},
      {"number beyond 32 bits", {dword(u"WM/TrackNumber", 0xFFFFFFFFu)}, 0},
      {"Track at the top", {text(u"WM/Track", u"2147483647")}, 0},
      {"Boolean is no number", {{u"WM/TrackNumber", 2, le(1, 4)}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string body = le(c.descriptors.size(), 2);
    for (const auto& d : c.descriptors) {
      body +=
          le(d.name.size() * 2, 2) + u16(d.name) + le(d.type, 2) + le(d.value.size(), 2) + d.value;
    }
    ASSERT_TRUE(
        read(asf({kFileProps, kStreamProps, object(AsfExtendedContentDescriptionObject, body)})));
    EXPECT_EQ(wma_.Track, c.track);
  }
}

TEST_F(WmaFileTest, KeepsTheFirst250UnitsOfALongText) {
  const std::u16string long_title(300, u'a');
  ASSERT_TRUE(read(
      asf({kFileProps, kStreamProps, content_description(u16(long_title), u16(u"After"), "")})));
  EXPECT_EQ(wma_.Title, std::u16string(250, u'a'));
  EXPECT_EQ(wma_.Artist, u"After");  // read at its right place
}

TEST_F(WmaFileTest, TextsPassThroughTheSystemCodePage) {
  ASSERT_TRUE(
      read(asf({kFileProps, kStreamProps,
                content_description(u16(u"\U0001F3B5 Ros\u00e9\0\0"sv), u16(u"\xD800x"), "")})));
  EXPECT_EQ(wma_.Title, u"\U0001F3B5 Ros\u00e9");  // a surrogate pair survives
  EXPECT_EQ(wma_.Artist, u"?x");                   // a lone surrogate does not
}

TEST_F(WmaFileTest, TheWalkEndsAtAnObjectTooSmallOrPastTheEnd) {
  const std::string cd = content_description(u16(u"T"), "", "");
  std::string too_small = object({0x11}, "");
  too_small.replace(16, 8, le(23, 8));
  std::string zero_size = object({0x22}, std::string(8, '\0'));
  zero_size.replace(16, 8, le(0, 8));
  std::string too_big = object({0x33}, "");
  too_big.replace(16, 8, le(1 << 20, 8));

  for (const auto& bad : {too_small, zero_size, too_big}) {
    // The stream objects before it count; the title after it is never reached.
    ASSERT_TRUE(read(asf({kFileProps, kStreamProps, bad, cd}, 0x7FFFFFFF)));
    EXPECT_TRUE(wma_.Valid);
    EXPECT_EQ(wma_.Title, u"");
  }
  // A damaged count stops at the end of the file.
  ASSERT_TRUE(read(asf({kFileProps, kStreamProps, cd}, 0x7FFFFFFF)));
  EXPECT_TRUE(wma_.Valid);
  EXPECT_EQ(wma_.Title, u"T");
}

TEST_F(WmaFileTest, AnObjectCountOfZeroOrLessWalksNothing) {
  for (std::int64_t count : {0LL, 0xFFFFFFFFLL}) {  // 0 and -1
    ASSERT_TRUE(
        read(asf({kFileProps, kStreamProps, content_description(u16(u"T"), "", "")}, count)));
    EXPECT_FALSE(wma_.Valid);
    EXPECT_EQ(wma_.Title, u"");
  }
}

TEST_F(WmaFileTest, ReadErrorsGiveFalseAndEmptyFields) {
  std::string overrun = content_description(u16(u"Title"), "", "");
  overrun.replace(24, 2, le(400, 2));  // title length beyond the object
  const std::string header =
      asf({kFileProps, kStreamProps, content_description(u16(u"T"), "", "")});
  const std::string cases[] = {
      header.substr(0, 29),                      // ends inside the Header Object
      header.substr(0, 10),                      // shorter than a GUID
      asf({kFileProps, kStreamProps, overrun}),  // a string past its object's end
      asf({kFileProps, kStreamProps,
           object(AsfFilePropertiesObject, "")}),  // field outside its object
  };
  for (const auto& bytes : cases) {
    ASSERT_TRUE(read(header));
    EXPECT_FALSE(read(bytes));
    EXPECT_FALSE(wma_.Valid);
    EXPECT_EQ(wma_.Title, u"");
    EXPECT_EQ(wma_.SampleRateHz, 0);
  }
  EXPECT_FALSE(wma_.Read(dir_ / "missing.wma"));
}

TEST_F(WmaFileTest, AFileThatIsNotAsfReadsAsEmpty) {
  ASSERT_TRUE(read(asf({kFileProps, kStreamProps, content_description(u16(u"T"), "", "")})));
  ASSERT_TRUE(wma_.Valid);
  EXPECT_TRUE(read("RIFF\x24\0\0\0WAVEfmt and some more bytes"s));
  EXPECT_FALSE(wma_.Valid);
  EXPECT_EQ(wma_.Title, u"");
  EXPECT_EQ(wma_.PlayingTime, 0);
}

}  // namespace
}  // namespace kestrune
