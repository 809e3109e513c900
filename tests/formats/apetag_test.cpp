#include "formats/APEtag.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace kestrune {
namespace {

using test::TempDir;
using test::write_file;

std::string u32le(std::uint32_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
          static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
}

// One item: value size, flags, the key with its zero byte, the value.
std::string item(std::string_view key, std::string_view value) {
  return u32le(static_cast<std::uint32_t>(value.size())) + u32le(0) + std::string(key) +
         std::string(1, '\0') + std::string(value);
}

// Header or footer: preamble, version, tag size, item count, flags, reserved.
std::string ape_frame(std::uint32_t version, std::uint32_t tag_size, std::uint32_t count,
                      std::uint32_t flags) {
  return "APETAGEX" + u32le(version) + u32le(tag_size) + u32le(count) + u32le(flags) +
         std::string(8, '\0');
}

// A whole tag: a header for version 2, the items, the footer. The size field
// counts the items and the footer, not the header.
std::string ape_tag(std::uint32_t version, const std::vector<std::string>& items) {
  std::string body;
  for (const auto& i : items) body += i;
  const auto size = static_cast<std::uint32_t>(body.size() + 32);
  const auto count = static_cast<std::uint32_t>(items.size());
  const std::string header = version > 1000 ? ape_frame(version, size, count, 0xA0000000) : "";
  return header + body + ape_frame(version, size, count, 0x80000000);
}

std::string id3v1_tag() { return "TAG" + std::string("ID3v1 title") + std::string(114, '\0'); }

const std::string kAudio(300, '\xff');

class APEtagRead : public ::testing::Test {
 protected:
  bool read(std::string_view bytes) {
    write_file(path_, bytes);
    return tag_.Read(path_);
  }
  TempDir dir_;
  std::string path_ = dir_ / "song.mp3";
  TAPEtag tag_;
};

TEST_F(APEtagRead, ReadsTheItemsBeforeAnOptionalId3v1Tag) {
  const auto tag = ape_tag(2000, {
                                     item("Title", "Song"),
                                     item("ARTIST", "Band"),     // keys match in any case
                                     item("album ", "Record"),   // and trimmed
                                     item("Composer", "Other"),  // not read
                                     item("Track", "7/12"),
                                     item("Year", "2001"),
                                     item("Genre", "Jazz"),
                                     item("Comment", " padded\t"),
                                     item("Copyright", "(c) Someone"),
                                 });
  for (const bool with_id3v1 : {false, true}) {
    SCOPED_TRACE(with_id3v1 ? "with ID3v1" : "at the end");
    ASSERT_TRUE(read(kAudio + tag + (with_id3v1 ? id3v1_tag() : "")));
    EXPECT_TRUE(tag_.TagPresent);
    EXPECT_EQ(tag_.TagVersion, 2000);
    EXPECT_EQ(tag_.TagSize, static_cast<std::int32_t>(tag.size() - 32));  // without header
    EXPECT_EQ(tag_.TotalSize, static_cast<std::int64_t>(tag.size()));     // with it
    EXPECT_EQ(tag_.Title, "Song");
    EXPECT_EQ(tag_.Artist, "Band");
    EXPECT_EQ(tag_.Album, "Record");
    EXPECT_EQ(tag_.Track, 7);
    EXPECT_EQ(tag_.Year, "2001");
    EXPECT_EQ(tag_.Genre, "Jazz");
    EXPECT_EQ(tag_.Comment, "padded");
    EXPECT_EQ(tag_.Copyright, "(c) Someone");
  }
}

TEST_F(APEtagRead, TotalSizeCountsAHeaderOnlyInVersion2AndOnlyWhenItFits) {
  const std::string v1 = ape_tag(1000, {item("Title", "Song")});  // footer flags the header bit
  ASSERT_TRUE(read(kAudio + v1));
  EXPECT_EQ(tag_.TotalSize, static_cast<std::int64_t>(v1.size()));
  // A size beyond the start of the file, or below the footer's own 32 bytes.
  for (const std::uint32_t size : {400u, 31u}) {
    ASSERT_TRUE(read(kAudio + ape_frame(2000, size, 0, 0x80000000)));
    EXPECT_TRUE(tag_.TagPresent);
    EXPECT_EQ(tag_.TotalSize, 0) << size;
  }
}

TEST_F(APEtagRead, TellsAFailedReadFromAMissingTag) {
  EXPECT_FALSE(read(std::string(100, 'x')));               // too short for the ID3v1 test
  EXPECT_FALSE(read(std::string(31, 'x') + id3v1_tag()));  // too short for a footer before it
  EXPECT_FALSE(tag_.Read(dir_ / "missing.mp3"));

  ASSERT_TRUE(read(std::string(4000, 'x')));
  EXPECT_FALSE(tag_.TagPresent);
  // Fields of an earlier file do not survive.
  ASSERT_TRUE(read(kAudio + ape_tag(2000, {item("Title", "Old")})));
  ASSERT_TRUE(read(kAudio + "apetagex" + std::string(24, '\0')));  // the marker is exact
  EXPECT_FALSE(tag_.TagPresent);
  EXPECT_EQ(tag_.Title, "");
}

TEST_F(APEtagRead, ReadsVersion1BytesAsEightBitTextAndVersion2AsUtf8) {
  struct Case {
    std::uint32_t version;
    std::string value;
    std::string text;
  };
  const Case cases[] = {
      {1000, "Caf\xe9", "Caf\xc3\xa9"},        // Windows-1252 byte
      {1000, "Bj\xc3\xb6rk", "Bj\xc3\xb6rk"},  // valid UTF-8 stays
      {2000, "\xc3\xa9", "\xc3\xa9"},          // U+00E9
      {2000,
       "A\xc3"
       "A",
       "A"},                   // stops at the broken sequence
      {2000, "ab\xe9", "ab"},  // a lone Latin-1 byte is broken too
      {2000, "x\xe2\x82\xac\xf0\x9f\x8e\xb5", "x\xe2\x82\xac\xf0\x9f\x8e\xb5"},  // 3 and 4 bytes
      {2000, std::string("A\0B", 3), std::string("A\0B", 3)},  // a zero byte inside stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(read(kAudio + ape_tag(c.version, {item("Artist", c.value)})));
    EXPECT_EQ(tag_.Artist, c.text);
  }
}

TEST_F(APEtagRead, TakesTheTrackNumberBeforeTheSlashInEightBits) {
  const std::pair<std::string, int> cases[] = {{"7/12", 7}, {"300", 44}, {"X", 0},   {"", 0},
                                               {"/5", 0},   {" 9", 9},   {"$0A", 10}};
  for (const auto& [value, track] : cases) {
    ASSERT_TRUE(read(kAudio + ape_tag(2000, {item("Track", value)})));
    EXPECT_EQ(tag_.Track, track) << value;
  }
  ASSERT_TRUE(read(kAudio + ape_tag(2000, {item("Title", "No track")})));
  EXPECT_EQ(tag_.Track, 0);
}

TEST_F(APEtagRead, KeepsAtMost250BytesOfAValue) {
  const std::string a250(250, 'a');
  ASSERT_TRUE(read(kAudio + ape_tag(2000, {
                                              item("Comment", a250 + std::string(10, 'b')),
                                              item("Title", "After the long one"),
                                              item("Album", "  " + std::string(248, 'c')),
                                              item("Artist", std::string(249, 'd') + "\xc3\xa9"),
                                          })));
  EXPECT_EQ(tag_.Comment, a250);                  // first 250 of 260
  EXPECT_EQ(tag_.Title, "After the long one");    // the rest was passed over
  EXPECT_EQ(tag_.Album, std::string(248, 'c'));   // exactly 250, trimmed
  EXPECT_EQ(tag_.Artist, std::string(249, 'd'));  // a character cut at 250 is dropped

  // Version 1: a character cut at 250 is dropped too when the value holds
  // UTF-8 before it; after plain ASCII the byte is a Windows-1252 letter, as
  // it is in a value that was not cut.
  ASSERT_TRUE(read(kAudio +
                   ape_tag(1000, {
                                     item("Title", "\xc3\xa9" + std::string(247, 't') + "\xc3\xa9"),
                                     item("Album", std::string(249, 'a') + "\xc3"),
                                     item("Comment", std::string(249, 'c') + "\xc3\xa9"),
                                 })));
  EXPECT_EQ(tag_.Title, "\xc3\xa9" + std::string(247, 't'));
  EXPECT_EQ(tag_.Album, std::string(249, 'a') + "\xc3\x83");
  EXPECT_EQ(tag_.Comment, std::string(249, 'c') + "\xc3\x83");
}

TEST_F(APEtagRead, LetsALaterItemReplaceAnEarlierOne) {
  ASSERT_TRUE(read(kAudio + ape_tag(2000, {item("Title", "First"), item("TITLE", "Second")})));
  EXPECT_EQ(tag_.Title, "Second");
}

TEST_F(APEtagRead, EndsTheWalkWhereSizesLie) {
  const std::string title = item("Title", "Song");
  const std::string artist = item("Artist", "Band");
  const std::string body = title + artist;
  const auto size = static_cast<std::uint32_t>(body.size() + 32);

  // No items at all.
  ASSERT_TRUE(read(kAudio + ape_frame(2000, 32, 0, 0)));
  EXPECT_TRUE(tag_.TagPresent);
  EXPECT_EQ(tag_.Title, "");

  // More items announced than there are: the footer is not read as an item.
  ASSERT_TRUE(read(kAudio + body + ape_frame(2000, size, 50, 0) + id3v1_tag()));
  EXPECT_EQ(tag_.Title, "Song");
  EXPECT_EQ(tag_.Artist, "Band");

  // A value size running past the items into the footer and the ID3v1 tag.
  const std::string past_footer = u32le(200) + u32le(0) + "Album" + std::string(1, '\0') + "X";
  ASSERT_TRUE(read(
      kAudio + title + past_footer +
      ape_frame(2000, static_cast<std::uint32_t>(title.size() + past_footer.size() + 32), 3, 0) +
      id3v1_tag()));
  EXPECT_EQ(tag_.Title, "Song");
  EXPECT_EQ(tag_.Album, "");

  // A value size of 2^31 and more.
  const std::string huge = u32le(0xFFFFFFF0) + u32le(0) + "Album" + std::string(1, '\0') + "X";
  ASSERT_TRUE(
      read(kAudio + title + huge +
           ape_frame(2000, static_cast<std::uint32_t>(title.size() + huge.size() + 32), 2, 0)));
  EXPECT_EQ(tag_.Title, "Song");
  EXPECT_EQ(tag_.Album, "");

  // A key without its zero byte.
  const std::string no_zero = u32le(4) + u32le(0) + "Album";
  ASSERT_TRUE(
      read(kAudio + title + no_zero +
           ape_frame(2000, static_cast<std::uint32_t>(title.size() + no_zero.size() + 32), 2, 0)));
  EXPECT_EQ(tag_.Title, "Song");
  EXPECT_EQ(tag_.Album, "");

  // Tag sizes that reach before the file or end inside the footer: no items.
  for (const std::uint32_t bad : {0x7FFFFFFFu, 0xFFFFFFFFu, 0u, 31u}) {
    SCOPED_TRACE(bad);
    ASSERT_TRUE(read(kAudio + body + ape_frame(2000, bad, 2, 0)));
    EXPECT_TRUE(tag_.TagPresent);
    EXPECT_EQ(tag_.TagSize, static_cast<std::int32_t>(bad));
    EXPECT_EQ(tag_.Title, "");
  }
}

}  // namespace
}  // namespace kestrune
