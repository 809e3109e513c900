#include "formats/ID3v1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace kestrune {
namespace {

using test::TempDir;
using test::write_file;

// A 128-byte ID3v1 tag; every field zero-padded to its width.
struct Id3v1Bytes {
  std::string bytes = std::string("TAG") + std::string(125, '\0');

  Id3v1Bytes& put(std::size_t offset, std::string_view text) {
    bytes.replace(offset, text.size(), text);
    return *this;
  }
  Id3v1Bytes& title(std::string_view t) { return put(3, t); }     // 30 bytes at 3
  Id3v1Bytes& artist(std::string_view t) { return put(33, t); }   // 30 bytes at 33
  Id3v1Bytes& album(std::string_view t) { return put(63, t); }    // 30 bytes at 63
  Id3v1Bytes& year(std::string_view t) { return put(93, t); }     // 4 bytes at 93
  Id3v1Bytes& comment(std::string_view t) { return put(97, t); }  // 30 (or 28) bytes at 97
  Id3v1Bytes& byte(std::size_t offset, unsigned char b) {
    bytes[offset] = static_cast<char>(b);
    return *this;
  }
};

// "LYRICSBEGIN", the fields as given, the six-digit size and "LYRICS200".
std::string lyrics3_raw(std::string_view fields) {
  const std::string block = "LYRICSBEGIN" + std::string(fields);
  char size[7];
  std::snprintf(size, sizeof size, "%06zu", block.size());
  return block + size + "LYRICS200";
}

// The same with each field written as name, five-digit length and value.
std::string lyrics3_block(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string text;
  for (const auto& [name, value] : fields) {
    char length[6];
    std::snprintf(length, sizeof length, "%05zu", value.size());
    text += name + length + value;
  }
  return lyrics3_raw(text);
}

const std::string kAudio(300, '\xff');  // stands in for the audio before the tags

class ID3v1Read : public ::testing::Test {
 protected:
  // Writes the bytes to a file and reads it with the reader.
  bool read(std::string_view bytes) {
    write_file(path_, bytes);
    return tag_.Read(path_);
  }
  TempDir dir_;
  std::string path_ = dir_ / "song.mp3";
  TID3v1 tag_;
};

TEST_F(ID3v1Read, ReadsEveryFieldOfAnId3v11Tag) {
  const auto tag = Id3v1Bytes{}
                       .title("Title of the song")
                       .artist("The Artist")
                       .album("An Album")
                       .year("1999")
                       .comment("A comment")
                       .byte(126, 12)   // track
                       .byte(127, 17);  // genre: Rock
  ASSERT_TRUE(read(kAudio + tag.bytes));
  EXPECT_TRUE(tag_.TagPresent);
  EXPECT_EQ(tag_.TagVersion, 2);
  EXPECT_EQ(tag_.TitleText(), "Title of the song");
  EXPECT_EQ(tag_.ArtistText(), "The Artist");
  EXPECT_EQ(tag_.AlbumText(), "An Album");
  EXPECT_EQ(tag_.Year, "1999");
  EXPECT_EQ(tag_.CommentText(), "A comment");
  EXPECT_EQ(tag_.Track, 12);
  EXPECT_EQ(tag_.GenreCode, 17);
  EXPECT_EQ(tag_.GenreText(), "Rock");
  EXPECT_TRUE(tag_.LongTitle.empty());
  EXPECT_FALSE(tag_.LyricsPresent);
  EXPECT_EQ(tag_.LyricsSize, 0);
}

TEST_F(ID3v1Read, DecidesTheLayoutFromTheLastTwoCommentBytes) {
  const std::string c28(28, 'c');
  struct Case {
    unsigned char b125, b126;
    int version;
    int track;
    std::string comment;
  };
  const Case cases[] = {
      {0, 7, 2, 7, c28},             // the ID3v1.1 mark
      {0, 0, 1, 0, c28},             // ID3v1.0; the trailing zeros are trimmed
      {32, 0, 2, 0, c28},            // a blank also marks ID3v1.1
      {32, 32, 1, 0, c28},           // two blanks: ID3v1.0 padding
      {0, 32, 2, 32, c28},           // track 32 after a zero separator
      {'x', 'A', 1, 0, c28 + "xA"},  // a letter: the comment runs on
      {'x', 0, 1, 0, c28 + "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.b125) << "," << int(c.b126));
    ASSERT_TRUE(read(kAudio + Id3v1Bytes{}.comment(c28).byte(125, c.b125).byte(126, c.b126).bytes));
    EXPECT_EQ(tag_.TagVersion, c.version);
    EXPECT_EQ(tag_.Track, c.track);
    EXPECT_EQ(tag_.Comment, c.comment);
  }
}

TEST_F(ID3v1Read, KeepsZeroBytesInsideFieldsAndTrimsOnlyTheEnd) {
  const auto tag = Id3v1Bytes{}
                       .title(std::string("AB\0CD", 5))  // then zero padding
                       .artist("  Lead   \t ")           // blanks at both ends
                       .year("99  ");
  ASSERT_TRUE(read(kAudio + tag.bytes));
  EXPECT_EQ(tag_.Title, std::string("AB\0CD", 5));
  EXPECT_EQ(tag_.Artist, "  Lead");
  EXPECT_EQ(tag_.Year, "99");
  EXPECT_EQ(tag_.GenreCode, 0);
}

TEST_F(ID3v1Read, TurnsEightBitBytesIntoText) {
  // Bytes that are not UTF-8 are Windows-1252; UTF-8 stays; only a character
  // cut off by the end of a full 30-byte field is dropped.
  const auto tag = Id3v1Bytes{}
                       .title("Caf\xe9 \x80")
                       .artist("Caf\xe9")  // looks like the start of a UTF-8 sequence
                       .album("\xc3\xa9t\xc3\xa9" + std::string(23, 'a') + " \xc3\xa9")  // é cut
                       .comment("Bj\xc3\xb6rk");
  ASSERT_TRUE(read(kAudio + tag.bytes));
  EXPECT_EQ(tag_.Title, "Caf\xc3\xa9 \xe2\x82\xac");
  EXPECT_EQ(tag_.Artist, "Caf\xc3\xa9");
  EXPECT_EQ(tag_.Album, "\xc3\xa9t\xc3\xa9" + std::string(23, 'a'));  // and the blank before it
  EXPECT_EQ(tag_.Comment, "Bj\xc3\xb6rk");

  // A full field of ASCII ending in a Latin-1 letter keeps the letter: with no
  // UTF-8 before it, the byte is no cut sequence.
  const std::string paris = "Souvenirs d'une nuit a Paris \xe9";
  ASSERT_EQ(paris.size(), 30u);
  ASSERT_TRUE(read(kAudio + Id3v1Bytes{}.title(paris).album(std::string(29, 'a') + "\xc3").bytes));
  EXPECT_EQ(tag_.Title, "Souvenirs d'une nuit a Paris \xc3\xa9");
  EXPECT_EQ(tag_.Album, std::string(29, 'a') + "\xc3\x83");

  // A Lyrics3 value has an exact length: nothing in it was cut.
  ASSERT_TRUE(read(kAudio + lyrics3_block({{"ETT", std::string(29, 'a') + "\xc3"}})));
  EXPECT_EQ(tag_.Title, std::string(29, 'a') + "\xc3\x83");
}

TEST_F(ID3v1Read, FindsNoTagWithoutTheExactMarker) {
  ASSERT_TRUE(read(kAudio + Id3v1Bytes{}.put(0, "tag").title("Hidden").bytes));
  EXPECT_FALSE(tag_.TagPresent);
  EXPECT_TRUE(tag_.Title.empty());
  EXPECT_EQ(tag_.GenreCode, 255);
  EXPECT_EQ(tag_.GenreText(), "");
}

TEST_F(ID3v1Read, FailsOnFilesTooShortButKeepsWhatWasRead) {
  ASSERT_TRUE(read(kAudio + Id3v1Bytes{}.title("Earlier").bytes));
  EXPECT_FALSE(read(std::string(100, 'x')));  // shorter than a tag
  EXPECT_FALSE(tag_.TagPresent);
  EXPECT_TRUE(tag_.Title.empty());  // nothing of the earlier file is left

  // 130 bytes: the tag is read, but the Lyrics3 trailer would start before the file.
  EXPECT_FALSE(read("xy" + Id3v1Bytes{}.title("Short").bytes));
  EXPECT_TRUE(tag_.TagPresent);
  EXPECT_EQ(tag_.Title, "Short");

  EXPECT_FALSE(tag_.Read(dir_ / "missing.mp3"));
}

TEST(GenreText, CoversTheListAndNothingBeyond) {
  ASSERT_EQ(GenreNames.size(), 148u);
  const std::pair<int, std::string> cases[] = {{0, "Blues"},      {79, "Hard Rock"}, {80, "Folk"},
                                               {147, "Synthpop"}, {148, ""},         {255, ""}};
  TID3v1 tag;
  for (const auto& [code, name] : cases) {
    tag.GenreCode = static_cast<std::uint8_t>(code);
    EXPECT_EQ(tag.GenreText(), name) << code;
  }
}

TEST_F(ID3v1Read, TakesLyrics3FieldsInPlaceOfTheTagFields) {
  const std::string long_title(40, 'T');
  const auto block = lyrics3_block({
      {"IND", ""},                                        // empty, before any value was read
      {"ETT", long_title},                                // longer than 30: long field too
      {"EAR", "Band"},                                    // short: plain field only
      {"EAL", ""},                                        // empty: still replaces
      {"INF", "  Info text \r\n"},                        // trimmed
      {"AUT", "\tWriter "},                               // trimmed
      {"IMG", " cover.jpg||\r\n"},                        // kept as it is
      {"LYR", "\r\none\rtwo\r\nthree\nfour\r\n\nfive "},  // trimmed, line breaks made CR LF
  });
  const auto tag = Id3v1Bytes{}.title("Short").artist("Tag artist").album("Tag album");
  ASSERT_TRUE(read(kAudio + block + tag.bytes));
  EXPECT_TRUE(tag_.TagPresent);
  EXPECT_TRUE(tag_.LyricsPresent);
  EXPECT_EQ(tag_.LyricsSize, static_cast<std::int32_t>(block.size() - 15));
  EXPECT_EQ(tag_.Title, long_title);
  EXPECT_EQ(tag_.LongTitle, long_title);
  EXPECT_EQ(tag_.TitleText(), long_title);
  EXPECT_EQ(tag_.Artist, "Band");
  EXPECT_EQ(tag_.LongArtist, "");
  EXPECT_EQ(tag_.ArtistText(), "Band");
  EXPECT_EQ(tag_.AlbumText(), "");
  EXPECT_EQ(tag_.CommentText(), "Info text");
  EXPECT_EQ(tag_.LyricsAuthor, "Writer");
  EXPECT_EQ(tag_.ImageLink, " cover.jpg||\r\n");
  EXPECT_EQ(tag_.Lyrics, "one\r\ntwo\r\nthree\nfour\r\n\nfive");
}

TEST_F(ID3v1Read, FindsLyrics3AtTheEndOfAFileWithoutTag) {
  ASSERT_TRUE(read(kAudio + lyrics3_block({{"ETT", "Title"}, {"EAR", "Artist"}})));
  EXPECT_FALSE(tag_.TagPresent);
  EXPECT_TRUE(tag_.LyricsPresent);
  EXPECT_EQ(tag_.Title, "Title");
  EXPECT_EQ(tag_.Artist, "Artist");
  EXPECT_EQ(tag_.GenreCode, 255);
}

TEST_F(ID3v1Read, IgnoresATrailerWhoseSizeIsNotPositive) {
  const std::string fields =
      "LYRICSBEGIN"
      "ETT00005Title";
  const std::pair<std::string, std::int32_t> cases[] = {
      {"000000", 0}, {"abcdef", 0}, {"", 0}, {"-00010", -10}};
  for (const auto& [size, stored] : cases) {
    SCOPED_TRACE(size);
    const std::string size_field = (size + std::string(6, '\0')).substr(0, 6);
    ASSERT_TRUE(read(kAudio + fields + size_field + "LYRICS200" + Id3v1Bytes{}.bytes));
    EXPECT_FALSE(tag_.LyricsPresent);
    EXPECT_EQ(tag_.LyricsSize, stored);
    EXPECT_EQ(tag_.Title, "");
  }
}

TEST_F(ID3v1Read, HandlesDamagedLyrics3Sizes) {
  const auto tag = Id3v1Bytes{}.title("From tag").bytes;

  // The size points at bytes that are not "LYRICSBEGIN": no block.
  ASSERT_TRUE(read(kAudio + "xxxxLYRICSBEGINETT00005Title000030LYRICS200" + tag));
  EXPECT_FALSE(tag_.LyricsPresent);
  EXPECT_EQ(tag_.LyricsSize, 0);
  EXPECT_EQ(tag_.Title, "From tag");

  // The size points before the start of the file: a failed read.
  EXPECT_FALSE(read("LYRICSBEGINETT00005Title999999LYRICS200" + tag));
  EXPECT_EQ(tag_.Title, "From tag");

  // A field length past the end of the file: a failed read; earlier fields stay.
  EXPECT_FALSE(read(kAudio + lyrics3_raw("EAR00004BandETT99999Title") + tag));
  EXPECT_TRUE(tag_.LyricsPresent);
  EXPECT_EQ(tag_.Artist, "Band");
  EXPECT_EQ(tag_.Title, "From tag");

  // A field length that runs into the size field and the tag ends the walk
  // without taking their bytes as a value.
  ASSERT_TRUE(read(kAudio + lyrics3_raw("EAR00004BandETT00050Title") + tag));
  EXPECT_EQ(tag_.Artist, "Band");
  EXPECT_EQ(tag_.Title, "From tag");
}

TEST_F(ID3v1Read, StopsAtAnUnknownLyrics3Field) {
  ASSERT_TRUE(read(kAudio + lyrics3_block({{"EAR", "Band"}, {"XYZ", "?"}, {"ETT", "Later"}}) +
                   Id3v1Bytes{}.title("From tag").bytes));
  EXPECT_EQ(tag_.Artist, "Band");
  EXPECT_EQ(tag_.Title, "From tag");
}

}  // namespace
}  // namespace kestrune
