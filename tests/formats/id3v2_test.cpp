#include "formats/ID3v2.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/byte_builders.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

using test::be32;
using test::syncsafe32;

using namespace std::string_literals;
using test::TempDir;
using test::write_file;

// One frame: ID, size (24-bit in version 2, plain 32-bit in 3, syncsafe in 4),
// two flag bytes from version 3 on, then the data.
std::string frame(int version, std::string_view id, std::string_view data,
                  std::uint8_t format_flags = 0) {
  const auto n = static_cast<std::uint32_t>(data.size());
  if (version == 2) return std::string(id) + be32(n).substr(1) + std::string(data);
  return std::string(id) + (version == 3 ? be32(n) : syncsafe32(n)) + '\0' +
         static_cast<char>(format_flags) + std::string(data);
}

// Header ("ID3", version, revision 0, flags, syncsafe size of what follows)
// and the body.
std::string tag(int version, std::string_view body, std::uint8_t flags = 0) {
  return "ID3"s + static_cast<char>(version) + '\0' + static_cast<char>(flags) +
         syncsafe32(static_cast<std::uint32_t>(body.size())) + std::string(body);
}

// A text frame with encoding 0.
std::string text(int version, std::string_view id, std::string_view value) {
  return frame(version, id, "\0"s + std::string(value));
}

struct Reading {
  bool result = false;
  TID3v2 tag;
};

Reading read_bytes(const std::string& bytes) {
  TempDir dir;
  write_file(dir / "a.mp3", bytes);
  Reading r;
  r.result = r.tag.Read(dir / "a.mp3");
  return r;
}

// Reads a tag that must be accepted and returns the reader.
TID3v2 read_tag(const std::string& bytes) {
  Reading r = read_bytes(bytes);
  EXPECT_TRUE(r.result);
  EXPECT_TRUE(r.tag.TagPresent);
  return r.tag;
}

TEST(ID3v2Read, FailsOnlyWhenTheHeaderCannotBeRead) {
  TempDir dir;
  TID3v2 id3;
  EXPECT_FALSE(id3.Read(dir / "missing.mp3"));
  EXPECT_FALSE(id3.TagPresent);

  Reading short_file = read_bytes("ID3\x03\x00\x00\x00\x00\x00"s);  // 9 bytes
  EXPECT_FALSE(short_file.result);
  EXPECT_FALSE(short_file.tag.TagPresent);

  Reading no_tag = read_bytes("id3\x03\x00\x00\x00\x00\x00\x00 audio"s);  // "ID3" is case-sensitive
  EXPECT_TRUE(no_tag.result);
  EXPECT_FALSE(no_tag.tag.TagPresent);
  EXPECT_EQ(no_tag.tag.TagSize, 0);
}

TEST(ID3v2Read, Version3MinimalTag) {
  // clang-format off
  const std::string file =
      "ID3\x03\x00"s +                            // magic, version 3, revision 0
      "\x00"s +                                   // flags
      "\x00\x00\x00\x75"s +                       // size 117: frames 107, padding 10
      "TIT2\x00\x00\x00\x05\x00\x00"s + "\x00Song"s +   // title: ID, size, flags; encoding 0
      "TPE1\x00\x00\x00\x05\x00\x00"s + "\x00" "Band"s +  // artist
      "TALB\x00\x00\x00\x03\x00\x00"s + "\x00LP"s +     // album
      "TRCK\x00\x00\x00\x05\x00\x00"s + "\x00" "3/12"s +  // track
      "TYER\x00\x00\x00\x05\x00\x00"s + "\x00" "1999"s +  // year
      "TCON\x00\x00\x00\x05\x00\x00"s + "\x00Jazz"s +   // genre
      "COMM\x00\x00\x00\x09\x00\x00"s +           // comment:
      "\x00" "eng"s + "d\x00"s + "Hi!"s +         //   encoding, language, description "d", value
      std::string(10, '\0') +                     // padding
      "\xFF\xFB\x90\x00"s;                        // audio
  // clang-format on
  const TID3v2 id3 = read_tag(file);
  EXPECT_EQ(id3.TagVersion, 3);
  EXPECT_EQ(id3.TagSize, 127);
  EXPECT_EQ(id3.Title, "Song");
  EXPECT_EQ(id3.Artist, "Band");
  EXPECT_EQ(id3.Album, "LP");
  EXPECT_EQ(id3.Track, 3);
  EXPECT_EQ(id3.TrackFrameText, "3/12");
  EXPECT_EQ(id3.Year, "1999");
  EXPECT_EQ(id3.Genre, "Jazz");
  EXPECT_EQ(id3.Comment, "Hi!");
}

TEST(ID3v2Read, Version2MinimalTagWithShortIds) {
  // clang-format off
  const std::string file =
      "ID3\x02\x00\x00"s +                        // magic, version 2, revision 0, flags
      "\x00\x00\x00\x4A"s +                       // size 74
      "TT2\x00\x00\x05"s + "\x00Song"s +          // title: ID, 24-bit size; encoding 0
      "TP1\x00\x00\x05"s + "\x00" "Band"s +       // artist
      "TAL\x00\x00\x03"s + "\x00LP"s +            // album
      "TRK\x00\x00\x02"s + "\x00" "7"s +          // track
      "TOR\x00\x00\x05"s + "\x00" "1987"s +       // original year, stands in for the year
      "TCO\x00\x00\x05"s + "\x00(13)"s +          // genre reference
      "COM\x00\x00\x07"s + "\x00" "eng\x00" "ok"s;  // comment, empty description
  // clang-format on
  const TID3v2 id3 = read_tag(file);
  EXPECT_EQ(id3.TagVersion, 2);
  EXPECT_EQ(id3.TagSize, 84);
  EXPECT_EQ(id3.Title, "Song");
  EXPECT_EQ(id3.Artist, "Band");
  EXPECT_EQ(id3.Album, "LP");
  EXPECT_EQ(id3.Track, 7);
  EXPECT_EQ(id3.Year, "1987");
  EXPECT_EQ(id3.Genre, "Pop");
  EXPECT_EQ(id3.Comment, "ok");
}

TEST(ID3v2Read, Version4MinimalTagWithUnicodeEncodingsAndSyncsafeSizes) {
  // clang-format off
  const std::string file =
      "ID3\x04\x00\x00"s +                        // magic, version 4, revision 0, flags
      "\x00\x00\x02\x06"s +                       // size 2 * 128 + 6 = 262
      "TIT2\x00\x00\x00\x06\x00\x00"s + "\x03" "Caf\xC3\xA9"s +  // title, UTF-8
      "APIC\x00\x00\x01\x48\x00\x00"s + std::string(200, 'x') +  // 200 data bytes, passed over
      "TPE1\x00\x00\x00\x05\x00\x00"s + "\x02\x00" "A\x00" "B"s +  // artist, UTF-16 big-endian
      "TDRC\x00\x00\x00\x0B\x00\x00"s + "\x03" "2004-05-06"s;    // recording time
  // clang-format on
  ASSERT_EQ(file.size(), 10u + 262u);
  const TID3v2 id3 = read_tag(file);
  EXPECT_EQ(id3.TagVersion, 4);
  EXPECT_EQ(id3.TagSize, 272);
  EXPECT_EQ(id3.Title, "Caf\xC3\xA9");
  EXPECT_EQ(id3.Artist, "AB");
  EXPECT_EQ(id3.Year, "2004");
}

TEST(ID3v2Read, TagSizeFromTheHeader) {
  struct Case {
    const char* what;
    std::string header;
    std::size_t file_size;
    std::int32_t tag_size;
  };
  const std::vector<Case> cases = {
      {"size 2*128+1 plus header", "ID3\x03\x00\x00\x00\x00\x02\x01"s, 300, 267},
      {"with a footer", "ID3\x04\x00\x10\x00\x00\x02\x01"s, 300, 277},
      {"bytes enter whole", "ID3\x03\x00\x00\x00\x00\x00\x80"s, 300, 138},
      {"ends exactly at the file end", "ID3\x03\x00\x00\x00\x00\x02\x01"s, 267, 267},
      {"past the file end", "ID3\x03\x00\x00\x00\x00\x02\x01"s, 266, 0},
      {"zero size", "ID3\x03\x00\x00\x00\x00\x00\x00"s, 10, 10},
      {"largest field", "ID3\x03\x00\x00\xFF\xFF\xFF\xFF"s, 300, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TID3v2 id3 = read_tag(c.header + std::string(c.file_size - 10, '\0'));
    EXPECT_EQ(id3.TagSize, c.tag_size);
    EXPECT_EQ(id3.TagVersion, static_cast<std::uint8_t>(c.header[3]));
  }
}

TEST(ID3v2Read, NoFramesWhenTheSizeLiesOrTheVersionIsUnknown) {
  const std::string frames = text(3, "TIT2", "Song");
  // The size field claims 100 bytes more than the file holds.
  std::string lying = tag(3, frames);
  lying[9] = static_cast<char>(lying[9] + 100);
  const TID3v2 past_end = read_tag(lying);
  EXPECT_EQ(past_end.TagSize, 0);
  EXPECT_EQ(past_end.TagVersion, 3);
  EXPECT_EQ(past_end.Title, "");

  const TID3v2 version5 = read_tag(tag(5, frames));
  EXPECT_EQ(version5.TagVersion, 5);
  EXPECT_EQ(version5.TagSize, static_cast<std::int32_t>(10 + frames.size()));
  EXPECT_EQ(version5.Title, "");
}

TEST(ID3v2Read, FooterIsCountedAndNotReadAsAFrame) {
  const auto with_footer = [](const std::string& frames) {
    return tag(4, frames, 0x10) + "3DI\x04\x00\x10"s +
           syncsafe32(static_cast<std::uint32_t>(frames.size())) + "audio";
  };
  const std::string frames = text(4, "TIT2", "Song") + text(4, "TPE1", "Band");
  TID3v2 id3 = read_tag(with_footer(frames));
  EXPECT_EQ(id3.TagSize, static_cast<std::int32_t>(20 + frames.size()));
  EXPECT_EQ(id3.Title, "Song");
  EXPECT_EQ(id3.Artist, "Band");

  // A frame whose size reaches into the footer runs past the end of the frames.
  id3 = read_tag(with_footer(text(4, "TIT2", "Song") + "TPE1\x00\x00\x00\x0F\x00\x00"s +
                             "\x00"
                             "Band"s));
  EXPECT_EQ(id3.Title, "Song");
  EXPECT_EQ(id3.Artist, "");
}

TEST(ID3v2Read, ReadsAtMost500BytesOfAFrame) {
  // 600 bytes of text: the encoding byte and the first 499 bytes are kept, the
  // rest is passed over and the next frame is read.
  const std::string long_text = std::string(499, 'a') + std::string(101, 'b');
  TID3v2 id3 = read_tag(tag(3, text(3, "TIT2", long_text) + text(3, "TPE1", "Band")));
  EXPECT_EQ(id3.Title, std::string(499, 'a'));
  EXPECT_EQ(id3.Artist, "Band");

  // A character cut in two by the limit is dropped, not shown as '?'.
  const std::string utf8 = std::string(498, 'a') + "\xC3\xA9" + "tail";  // é at bytes 498-499
  id3 = read_tag(tag(4, frame(4, "TIT2", "\x03"s + utf8)));
  EXPECT_EQ(id3.Title, std::string(498, 'a'));
  // In 8-bit text only after a complete UTF-8 character; a Latin-1 letter at
  // the limit after plain ASCII stays, and a drop takes the blank before it too.
  id3 = read_tag(tag(3, text(3, "TIT2", std::string(498, 'a') + "\xE9" + "tail")));
  EXPECT_EQ(id3.Title, std::string(498, 'a') + "\xC3\xA9");
  id3 =
      read_tag(tag(3, text(3, "TIT2", "\xC3\xA9" + std::string(495, 'a') + " \xC3\xA9" + "tail")));
  EXPECT_EQ(id3.Title, "\xC3\xA9" + std::string(495, 'a'));
  std::string utf16 = "\xFF\xFE"s;  // mark, then 247 units of 'a' reach byte 497
  for (int i = 0; i < 247; ++i) utf16 += "a\x00"s;
  utf16 += "\x3C\xD8\xB5\xDF"s + "z\x00"s;  // a pair straddling the limit
  id3 = read_tag(tag(3, frame(3, "TIT2", "\x01"s + utf16)));
  EXPECT_EQ(id3.Title, std::string(247, 'a'));
}

TEST(ID3v2Read, CompressedAndEncryptedFramesAreNotStored) {
  const std::string packed = "\x00\x00\x00\x10"s + "x\x9C garbage"s;  // size unpacked, zlib data
  // clang-format off
  TID3v2 id3 = read_tag(tag(3, frame(3, "TIT2", packed, 0x80) +         // compressed
                               frame(3, "TPE1", "\x01xyz"s, 0x40) +     // encrypted, method 1
                               text(3, "TIT1", "Grouping") + text(3, "TALB", "LP")));
  // clang-format on
  EXPECT_EQ(id3.Title, "Grouping");
  EXPECT_EQ(id3.Artist, "");
  EXPECT_EQ(id3.Album, "LP");

  // clang-format off
  id3 = read_tag(tag(4, frame(4, "TIT2", packed, 0x09) +        // compressed, data length
                        frame(4, "TPE1", "\x01xyz"s, 0x04) +    // encrypted
                        text(4, "TALB", "LP")));
  // clang-format on
  EXPECT_EQ(id3.Title, "");
  EXPECT_EQ(id3.Artist, "");
  EXPECT_EQ(id3.Album, "LP");
}

TEST(ID3v2Read, BytesAddedBeforeTheFrameDataAreSkipped) {
  TID3v2 id3 = read_tag(tag(3, frame(3, "TIT2", "\x07\x00Song"s, 0x20)));  // group byte 7
  EXPECT_EQ(id3.Title, "Song");
  id3 = read_tag(tag(4, frame(4, "TIT2", "\x07\x00\x00\x00\x05\x00Song"s, 0x41)));  // group, length
  EXPECT_EQ(id3.Title, "Song");
}

TEST(ID3v2Read, TextEncodings) {
  struct Case {
    const char* what;
    int version;
    std::string data;  // encoding byte and text of a title frame
    std::string title;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"8-bit, blanks and zero trimmed", 3, "\x00  Song\x00"s, "Song"},
      {"8-bit UTF-8 kept", 3, "\x00" "Caf\xC3\xA9"s, "Caf\xC3\xA9"},
      {"8-bit Windows-1252", 3, "\x00" "Caf\xE9 \x80"s, "Caf\xC3\xA9 \xE2\x82\xAC"},
      {"8-bit Windows-1252 ending in a high byte", 3, "\x00" "Beyonc\xE9"s, "Beyonc\xC3\xA9"},
      {"UTF-16 little-endian mark", 3, "\x01" "\xFF\xFE" "S\x00o\x00\x00\x00"s, "So"},
      {"UTF-16 big-endian mark", 3, "\x01" "\xFE\xFF" "\x00S\x00o"s, "So"},
      {"UTF-16 without mark", 3, "\x01" "S\x00o\x00"s, "So"},
      {"only the mark is dropped", 3, "\x01" "\xFF\xFE" "A\x00" "\xFF\x00" "\xFF\x01"s,
       "A\xC3\xBF\xC7\xBF"},  // A, U+00FF, U+01FF
      {"surrogate pair", 3, "\x01" "\xFF\xFE" "\x3C\xD8\xB5\xDF"s, "\xF0\x9F\x8E\xB5"},
      {"surrogate pair big-endian", 3, "\x01" "\xFE\xFF" "\xD8\x3C\xDF\xB5"s, "\xF0\x9F\x8E\xB5"},
      {"lone high surrogate", 3, "\x01" "\xFF\xFE" "\x3C\xD8" "A\x00"s, "?A"},
      {"lone low surrogate", 3, "\x01" "\xFF\xFE" "\xB5\xDF"s, "?"},
      {"version 4 UTF-16 big-endian", 4, "\x02" "\x00S\x00o"s, "So"},
      {"version 4 UTF-16BE with a mark", 4, "\x02" "\xFF\xFE" "S\x00o\x00"s, "So"},
      {"version 4 UTF-8", 4, "\x03" "\xE2\x82\xAC 5"s, "\xE2\x82\xAC 5"},
      {"version 4 UTF-8 that is not", 4, "\x03" "Caf\xE9"s, "Caf\xC3\xA9"},
      // A common writer mistake: the encodings of version 4 in version 3 tags.
      {"UTF-8 in version 3", 3, "\x03" "Caf\xC3\xA9"s, "Caf\xC3\xA9"},
      {"UTF-16BE in version 3", 3, "\x02" "\x00S\x00o"s, "So"},
      {"unknown encoding is ignored", 4, "\x04" "Song"s, "Grouping"},
      {"unknown encoding in version 3 is ignored", 3, "\x04" "Song"s, "Grouping"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TID3v2 id3 = read_tag(
        tag(c.version, frame(c.version, "TIT2", c.data) + text(c.version, "TIT1", "Grouping")));
    EXPECT_EQ(id3.Title, c.title);
  }
}

TEST(ID3v2Read, ExtendedHeaderIsSkipped) {
  // clang-format off
  const std::string v3_extended =
      "\x00\x00\x00\x06"s +   // size 6, its own four bytes not counted
      "\x00\x00"s +           // flags
      "\x00\x00\x00\x00"s;    // padding size
  const std::string v4_extended =
      "\x00\x00\x00\x06"s +   // syncsafe size 6, its own bytes counted
      "\x01\x00"s;            // one flag byte, flags
  const std::string too_large =
      "\x00\x00\x10\x00"s +   // size 4096, more than the tag holds
      "\x00\x00"s;
  // clang-format on
  TID3v2 id3 = read_tag(tag(3, v3_extended + text(3, "TIT2", "Song"), 0x40));
  EXPECT_EQ(id3.Title, "Song");
  id3 = read_tag(tag(4, v4_extended + text(4, "TIT2", "Song"), 0x40));
  EXPECT_EQ(id3.Title, "Song");
  id3 = read_tag(tag(3, too_large + text(3, "TIT2", "Song"), 0x40));
  EXPECT_EQ(id3.Title, "");
  // Version 2 has no extended header: the bit meant compression there.
  id3 = read_tag(tag(2, text(2, "TT2", "Song"), 0x40));
  EXPECT_EQ(id3.Title, "Song");
}

TEST(ID3v2Read, AnExtendedHeaderFlagWithAnImpossibleSizeIsIgnored) {
  // Writers set the flag without writing the header: the frames start at 10.
  // Version 3 sizes can only be 6 or 10; version 4 sizes are syncsafe, at
  // least 6 and within the tag.
  struct Case {
    const char* what;
    int version;
    std::string extended;  // bytes after the tag header, before the frames
    std::string title;
  };
  // clang-format off
  const Case cases[] = {
      {"version 3, no header", 3, "", "Song"},
      {"version 3, size 10", 3, "\x00\x00\x00\x0A" "\x80\x00" "\x00\x00\x00\x00" "CRC!"s, "Song"},
      {"version 3, size 8", 3, "\x00\x00\x00\x08" "\x00\x00" "\x00\x00\x00\x00"s, ""},
      {"version 4, no header", 4, "", "Song"},
      {"version 4, not syncsafe", 4, "\x00\x00\x00\x86" "\x01\x00"s, ""},
      {"version 4, size 5", 4, "\x00\x00\x00\x05" "\x01"s, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TID3v2 id3 = read_tag(tag(c.version, c.extended + text(c.version, "TIT2", "Song"), 0x40));
    EXPECT_EQ(id3.Title, c.title);
  }
}

TEST(ID3v2Read, PlainFrameSizesInAVersion4TagAreRecognised) {
  // A writer that put plain 32-bit sizes into a version 4 tag: a frame of 300
  // bytes (00 00 01 2C) read as syncsafe is 172 bytes long and leads into its
  // own text; read plain it leads to the next frame. Every frame after it is
  // then read plain.
  const auto plain = [](std::string_view id, const std::string& data) {
    return std::string(id) + be32(static_cast<std::uint32_t>(data.size())) + "\0\0"s + data;
  };
  const std::string comment =
      "\x00"
      "eng"
      "\x00"s +
      std::string(295, 'c');
  const std::string frames = text(4, "TIT2", "Song") + plain("COMM", comment) +
                             plain("TPE1", "\x00"s + std::string(399, 'b')) +
                             plain("TALB", "\x00"s + "Album");
  TID3v2 id3 = read_tag(tag(4, frames + std::string(20, '\0')));
  EXPECT_EQ(id3.Title, "Song");
  EXPECT_EQ(id3.Comment, std::string(295, 'c'));
  EXPECT_EQ(id3.Artist, std::string(399, 'b'));
  EXPECT_EQ(id3.Album, "Album");

  // A syncsafe size that lands well (on the next frame ID, padding or the tag
  // end) is kept.
  const std::string syncsafe_frames =
      frame(4, "TIT2", "\x00"s + std::string(199, 't')) + text(4, "TPE1", "Band");
  id3 = read_tag(tag(4, syncsafe_frames));
  EXPECT_EQ(id3.Title, std::string(199, 't'));
  EXPECT_EQ(id3.Artist, "Band");
}

// The later comment frame replaces an earlier one, except that a player's
// machine data (told by its description) never replaces a written comment.
TEST(ID3v2Read, AmongSeveralCommentsTheLastWrittenOneWins) {
  const auto comm = [](std::string_view description, std::string_view value) {
    return frame(3, "COMM",
                 "\x00"
                 "eng"s +
                     std::string(description) + '\0' + std::string(value));
  };
  const auto wide_comm = [](std::u16string_view description, std::u16string_view value) {
    return frame(3, "COMM",
                 "\x01"
                 "eng"s +
                     "\xFF\xFE"s + test::u16(description) + "\0\0"s + "\xFF\xFE"s +
                     test::u16(value));
  };
  struct Case {
    const char* what;
    std::string frames;
    std::string comment;
  };
  const Case cases[] = {
      {"empty description over a player's keys",
       comm("iTunNORM", " 00000210 00000210") + comm("", "Mine") + comm("iTunSMPB", " 0 1"),
       "Mine"},
      {"any other description over a player's keys",
       comm("iTunes_CDDB_IDs", "9+A2B") + comm("Notes", "Mine") + comm("MusicMatch_Mood", "calm"),
       "Mine"},
      {"a later description over an empty one", comm("", "First") + comm("Notes", "Second"),
       "Second"},
      {"a later empty description over another", comm("Notes", "Theirs") + comm("", "Mine"),
       "Mine"},
      {"the later of two notes", comm("Notes", "Old note") + comm("Notes", "Corrected note"),
       "Corrected note"},
      {"the later of two without a description",
       comm("", " 00000A2F 00000B31 0000C1D2") + comm("", "Mine"), "Mine"},
      {"16-bit descriptions", wide_comm(u"iTunPGAP", u"0") + wide_comm(u"", u"Mine"), "Mine"},
      {"only a player's keys: the last", comm("Songs-DB_Custom1", "x") + comm("iTunNORM", "y"),
       "y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read_tag(tag(3, c.frames)).Comment, c.comment);
  }
}

TEST(ID3v2Read, UnsynchronisationIsUndone) {
  // Versions 2 and 3: the whole tag after the header; the frame size counts the
  // restored bytes, the file holds one more for every FF followed by a zero.
  // clang-format off
  const std::string v3 =
      "TIT2\x00\x00\x00\x07\x00\x00"s +  // title, 7 bytes once restored
      "\x01"s +                          // UTF-16
      "\xFF\x00\xFE"s +                  // mark FF FE with the inserted zero
      "S\x00o\x00"s;
  const std::string v2 =
      "TT2\x00\x00\x04"s +               // title, 4 bytes once restored
      "\x00" "A\xFF\x00\xE9"s;           // encoding 0, A, FF (zero inserted), E9
  const std::string v4 =
      "TIT2\x00\x00\x00\x0C\x00\x03"s +  // 12 bytes as stored; unsynchronised, data length
      "\x00\x00\x00\x07"s +              // data length once restored
      "\x01" "\xFF\x00\xFE" "S\x00o\x00"s;
  // clang-format on
  TID3v2 id3 = read_tag(tag(3, v3 + text(3, "TPE1", "Band"), 0x80));
  EXPECT_EQ(id3.Title, "So");
  EXPECT_EQ(id3.Artist, "Band");
  id3 = read_tag(tag(2, v2 + text(2, "TP1", "Band"), 0x80));
  EXPECT_EQ(id3.Title, "A\xC3\xBF\xC3\xA9");
  EXPECT_EQ(id3.Artist, "Band");

  // Version 4 marks it frame by frame, or for every frame with the tag flag.
  id3 = read_tag(tag(4, v4 + text(4, "TPE1", "Band")));
  EXPECT_EQ(id3.Title, "So");
  EXPECT_EQ(id3.Artist, "Band");
  id3 = read_tag(tag(4, frame(4, "TIT2", "\x01\xFF\x00\xFE"s + "S\x00o\x00"s), 0x80));
  EXPECT_EQ(id3.Title, "So");
}

TEST(ID3v2Read, FirstOfSeveralValues) {
  // clang-format off
  const std::string frames =
      frame(4, "TPE1", "\x03" "A\x00" "B"s) +                          // UTF-8
      frame(4, "TIT2", "\x01" "\xFF\xFE" "X\x00" "\x00\x00"            // UTF-16, each value
                       "\xFE\xFF" "\x00Y"s) +                          // with its own mark
      frame(4, "TALB", "\x00" "\x00  \x00" "LP\x00" "Other"s) +         // empty values first
      frame(4, "TCON", "\x03" "9\x00" "Rock"s);                        // genre reference first
  // clang-format on
  const TID3v2 id3 = read_tag(tag(4, frames));
  EXPECT_EQ(id3.Artist, "A");
  EXPECT_EQ(id3.Title, "X");
  EXPECT_EQ(id3.Album, "LP");
  EXPECT_EQ(id3.Genre, "Metal");
}

TEST(ID3v2Read, GenreReferences) {
  struct Case {
    std::string frame_text;
    std::string genre;
  };
  const std::vector<Case> cases = {
      {"(17)", "Rock"},
      {"17", "Rock"},
      {"(9)Rock", "Rock"},
      {"(17) Rock", "Rock"},
      {"Rock (live)", "Rock (live)"},
      {"(live) Rock", "(live) Rock"},
      {"(17)(9)", "Rock"},
      {"(RX)", "Remix"},
      {"CR", "Cover"},
      {"((Soul) Food", "(Soul) Food"},
      {"(200)", ""},
      {"200", "200"},
      {"Trip-Hop", "Trip-Hop"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame_text);
    EXPECT_EQ(read_tag(tag(3, text(3, "TCON", c.frame_text))).Genre, c.genre);
  }
}

TEST(ID3v2Read, TrackNumbers) {
  struct Case {
    std::string frame_text;
    std::uint16_t track;
    std::string track_text;
  };
  const std::vector<Case> cases = {
      {"5/12", 5, "5/12"},      {"A5", 0, "A5"},        {"/12", 0, "/12"},
      {"70000", 4464, "70000"}, {" 0x0A ", 10, "0x0A"}, {"", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame_text);
    const TID3v2 id3 = read_tag(tag(3, text(3, "TRCK", c.frame_text)));
    EXPECT_EQ(id3.Track, c.track);
    EXPECT_EQ(id3.TrackFrameText, c.track_text);
  }
}

TEST(ID3v2Read, AlbumArtistCompilationAndDiscInEveryVersion) {
  // A user text frame (TXXX) in UTF-16 with a byte-order mark: encoding,
  // description, terminator, value.
  const std::string utf16_compilation =
      frame(3, "TXXX",
            "\x01"s + "\xFF\xFE"s + test::u16(u"COMPILATION") + "\0\0"s + "\xFF\xFE"s +
                test::u16(u"1") + "\0\0"s);
  struct Case {
    const char* name;
    std::string tag;
    std::string album_artist;
    bool compilation;
    std::int32_t disc, disc_total;
  };
  const Case cases[] = {
      {"version 2", tag(2, text(2, "TP2", "Various") + text(2, "TCP", "1") + text(2, "TPA", "1/2")),
       "Various", true, 1, 2},
      {"version 3",
       tag(3, text(3, "TPE2", " The Band ") + text(3, "TCMP", "0") + text(3, "TPOS", " 3 / 4 ")),
       "The Band", false, 3, 4},
      {"version 4", tag(4, text(4, "TPE2", "Ann") + text(4, "TPOS", "2")), "Ann", false, 2, 0},
      {"user text frames, one described COMPILATION",
       tag(3, frame(3, "TXXX",
                    "\0MOOD\0"
                    "1"s) +
                  utf16_compilation),
       "", true, 0, 0},
      {"ffmpeg's user text frame TCMP",
       tag(4, frame(4, "TXXX",
                    "\x03TCMP\0"
                    "1"s)),
       "", true, 0, 0},
      {"a TCMP frame wins over a user text frame",
       tag(3, text(3, "TCMP", "0") + frame(3, "TXXX",
                                           "\0TCMP\0"
                                           "1"s)),
       "", false, 0, 0},
      {"disc numbers that are none", tag(3, text(3, "TPOS", "A/2")), "", false, 0, 2},
      {"a disc count that is none", tag(3, text(3, "TPOS", "1/-2")), "", false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TID3v2 id3 = read_tag(c.tag);
    EXPECT_EQ(id3.AlbumArtist, c.album_artist);
    EXPECT_EQ(id3.Compilation, c.compilation);
    EXPECT_EQ(id3.Disc, c.disc);
    EXPECT_EQ(id3.DiscTotal, c.disc_total);
    EXPECT_EQ(id3.Artist, "") << "TPE2 is not the artist";
  }
}

TEST(ID3v2Read, FallbackFramesAndRepeatedFrames) {
  const TID3v2 id3 = read_tag(tag(
      3, text(3, "TIT2", "   ") + text(3, "TIT1", "Grouping") + text(3, "TPE1", "First") +
             text(3, "TPE1", "Second") + text(3, "TOPE", "Original") + text(3, "TOAL", "Old LP") +
             text(3, "TDRC", "2004-05-06") + text(3, "TCOM", "Composer") + text(3, "TENC", "Enc") +
             text(3, "TCOP", "(C)") + text(3, "TLAN", "eng") + text(3, "TSIZ", "1234")));
  EXPECT_EQ(id3.Title, "Grouping");
  EXPECT_EQ(id3.Artist, "Second");
  EXPECT_EQ(id3.Album, "Old LP");
  EXPECT_EQ(id3.Year, "2004");
  EXPECT_EQ(id3.Composer, "Composer");
  EXPECT_EQ(id3.EncodedBy, "Enc");
  EXPECT_EQ(id3.Copyright, "(C)");
  EXPECT_EQ(id3.Language, "eng");
  EXPECT_EQ(id3.SizeText, "1234");
}

TEST(ID3v2Read, DescribedTextsDropTheirDescription) {
  struct Case {
    const char* what;
    std::string comment;  // data of a comment frame
    std::string expected;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"16-bit description", "\x01" "eng" "\xFF\xFE" "i\x00T\x00" "\x00\x00"
                             "\xFF\xFE" "H\x00i\x00"s, "Hi"},
      // Units 0x0100 and 0x0000: the zero bytes at offsets 1 and 2 are no terminator.
      {"terminator on a unit boundary", "\x01" "eng" "\x00\x01" "\x00\x00" "H\x00i\x00"s, "Hi"},
      {"empty description", "\x00" "eng" "\x00" "Hello"s, "Hello"},
      {"no terminator: all of it", "\x00" "eng" "Hello"s, "Hello"},
      {"version 4 UTF-8", "\x03" "eng" "d\x00" "\xC3\xA9t\xC3\xA9"s, "\xC3\xA9t\xC3\xA9"},
      {"too short", "\x00" "en"s, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read_tag(tag(4, frame(4, "COMM", c.comment))).Comment, c.expected);
  }

  // The URL itself is 8-bit text whatever encoding the description has.
  const std::string url = "\x01\xFF\xFE"s + "d\x00\x00\x00"s + "http://x.org";
  EXPECT_EQ(read_tag(tag(3, frame(3, "WXXX", url))).UrlLink, "http://x.org");
}

TEST(ID3v2Read, DamagedSizesEndTheWalk) {
  const std::string long_text = "\x00"s + std::string(600, 'a');
  // A frame whose size runs past the end of the tag is not stored, and the walk
  // ends there; what came before stays. The bytes after the tag are not used.
  std::string body = text(3, "TPE1", "Band") + "TIT2\x00\x00\x01\x00\x00\x00"s + "\x00Song"s;
  TID3v2 id3 = read_tag(tag(3, body) + std::string(400, 'x'));
  EXPECT_EQ(id3.Artist, "Band");
  EXPECT_EQ(id3.Title, "");

  // A version-3 size of 2^31 or more, after 500 readable bytes.
  body = "TIT2\x80\x00\x00\x00\x00\x00"s + long_text + text(3, "TPE1", "Band");
  id3 = read_tag(tag(3, body));
  EXPECT_EQ(id3.Title, "");
  EXPECT_EQ(id3.Artist, "");

  // The same under unsynchronisation, where passing over has to read: it stops
  // at the end of the tag.
  id3 = read_tag(tag(3, "TIT2\x7F\xFF\xFF\xFF"s + "\x00\x00\x00"s + long_text, 0x80));
  EXPECT_EQ(id3.Title, "");

  // A frame header cut by the end of the tag.
  id3 = read_tag(tag(3, text(3, "TPE1", "Band") + "TIT2\x00\x00"s) + "\x00\x05\x00\x00\x00Song"s);
  EXPECT_EQ(id3.Artist, "Band");
  EXPECT_EQ(id3.Title, "");

  // A frame of size zero is passed over.
  id3 = read_tag(tag(3, frame(3, "TIT2", "") + text(3, "TPE1", "Band")));
  EXPECT_EQ(id3.Title, "");
  EXPECT_EQ(id3.Artist, "Band");

  // A tag that ends exactly at the end of the file, with no padding.
  id3 = read_tag(tag(3, text(3, "TIT2", "Song") + text(3, "TPE1", "Band")));
  EXPECT_EQ(id3.Title, "Song");
  EXPECT_EQ(id3.Artist, "Band");
}

TEST(ID3v2Read, EachReadStartsAfresh) {
  TempDir dir;
  write_file(dir / "tagged.mp3", tag(3, text(3, "TIT2", "Song") + text(3, "TRCK", "4")));
  write_file(dir / "plain.mp3", std::string(64, '\0'));
  TID3v2 id3;
  ASSERT_TRUE(id3.Read(dir / "tagged.mp3"));
  EXPECT_EQ(id3.Title, "Song");
  ASSERT_TRUE(id3.Read(dir / "plain.mp3"));
  EXPECT_FALSE(id3.TagPresent);
  EXPECT_EQ(id3.TagSize, 0);
  EXPECT_EQ(id3.Title, "");
  EXPECT_EQ(id3.Track, 0);
  EXPECT_EQ(id3.TrackFrameText, "");
}

}  // namespace
}  // namespace kestrune
