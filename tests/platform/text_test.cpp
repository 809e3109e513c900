#include "platform/text.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrune {
namespace {

TEST(Utf16, DecodesPairsAndReplacesLoneSurrogates) {
  EXPECT_EQ(utf16_to_utf8(u"Caf\u00e9"), "Caf\xc3\xa9");
  EXPECT_EQ(utf16_to_utf8(u"\U0001F3B5"), "\xf0\x9f\x8e\xb5");  // a surrogate pair
  const char16_t lone_high[] = {u'a', 0xD834, u'b', 0};
  EXPECT_EQ(utf16_to_utf8(lone_high), "a?b");
  const char16_t lone_low[] = {0xDD1E, 0};
  EXPECT_EQ(utf16_to_utf8(lone_low), "?");
}

TEST(Utf16, ReadsBothByteOrders) {
  const std::vector<std::uint8_t> le = {'A', 0, 0xE9, 0, 0x3C, 0xD8, 0xB5, 0xDF, 'z'};
  EXPECT_EQ(utf16_bytes_to_utf8(le, ByteOrder::Little), "A\xc3\xa9\xf0\x9f\x8e\xb5");
  const std::vector<std::uint8_t> be = {0, 'A', 0x20, 0xAC};
  EXPECT_EQ(utf16_bytes_to_utf8(be, ByteOrder::Big), "A\xe2\x82\xac");
}

TEST(Utf8, DecodesOneCharacterUnderEitherRule) {
  struct Case {
    std::string_view bytes;
    Utf8Char strict, loose;
  };
  const Case cases[] = {
      {"A", {U'A', 1}, {U'A', 1}},
      {"\xC3\xBC!", {0xFC, 2}, {0xFC, 2}},
      {"\xE2\x82\xAC", {0x20AC, 3}, {0x20AC, 3}},
      {"\xF0\x9F\x8E\xB5", {0x1F3B5, 4}, {0x1F3B5, 4}},
      {"\xE2\x82", {0, -1}, {0, 0}},          // cut off by the end of the text
      {"\xC3(", {0, 0}, {0, 0}},              // no continuation byte
      {"\xC0\xAF", {0, 0}, {U'/', 2}},        // an overlong form
      {"\xED\xA0\x80", {0, 0}, {0xD800, 3}},  // a surrogate
      {"\x9F\xBF", {0, 0}, {0x7FF, 2}},       // a continuation byte as a lead: bit 5 clear
      {"\xA1\x80\x80", {0, 0}, {0x1000, 3}},  // bit 5 set: three bytes
      {"\xF0\x80\x80\x80", {0, 0}, {0, 0}},   // four bytes below U+10000
      {"\xF4\x90\x80\x80", {0, 0}, {0, 0}},   // beyond U+10FFFF
  };
  for (const auto& c : cases) {
    const Utf8Char strict = utf8_char_at(c.bytes, 0);
    const Utf8Char loose = utf8_char_at(c.bytes, 0, Utf8Rules::Loose);
    EXPECT_EQ(strict.code, c.strict.code) << c.bytes;
    EXPECT_EQ(strict.length, c.strict.length) << c.bytes;
    EXPECT_EQ(loose.code, c.loose.code) << c.bytes;
    EXPECT_EQ(loose.length, c.loose.length) << c.bytes;
  }
}

TEST(Utf8, TextEndsBeforeTheFirstBrokenSequence) {
  EXPECT_EQ(valid_utf8_prefix("Caf\xC3\xA9 \xC3"), "Caf\xC3\xA9 ");
  EXPECT_EQ(valid_utf8_prefix("ok\xFFno"), "ok");
  EXPECT_EQ(utf8_to_utf16("\xC3\xA9\xF0\x9F\x8E\xB5"), u"\u00E9\U0001F3B5");
  EXPECT_EQ(utf8_to_utf16("a\xC0\xAF"
                          "b"),
            u"a");
  EXPECT_EQ(utf8_to_utf16("a\xC0\xAF"
                          "b",
                          Utf8Rules::Loose),
            u"a/b");
}

TEST(AnsiText, KeepsUtf8AndReadsOtherBytesAsWindows1252) {
  EXPECT_EQ(ansi_to_utf8("plain"), "plain");
  EXPECT_EQ(ansi_to_utf8("Bj\xc3\xb6rk"), "Bj\xc3\xb6rk");            // valid UTF-8 kept
  EXPECT_EQ(ansi_to_utf8("Bj\xf6rk"), "Bj\xc3\xb6rk");                // Latin-1 byte
  EXPECT_EQ(ansi_to_utf8("\x80 \x99"), "\xe2\x82\xac \xe2\x84\xa2");  // 1252 specials
  EXPECT_EQ(ansi_to_utf8("Caf\xe9"), "Caf\xc3\xa9");                  // not cut: a Latin-1 byte
  EXPECT_EQ(ansi_to_utf8("\xc0\xaf"), "\xc3\x80\xc2\xaf");            // overlong is not UTF-8
}

TEST(AnsiText, DropsACutSequenceOfAFullFieldOnlyAfterRealUtf8) {
  struct Case {
    std::string_view bytes, text;
  };
  const Case cases[] = {
      // Nothing but ASCII before the lead byte: a Windows-1252 letter, kept.
      {"Paris \xc3", "Paris \xc3\x83"},
      {"Paris \xe9", "Paris \xc3\xa9"},
      {"\xe2\x82", "\xc3\xa2\xe2\x80\x9a"},
      // A complete multi-byte sequence before: the field cut a character in two.
      {"\xc3\xa9t\xc3", "\xc3\xa9t"},
      {"Caf\xc3\xa9 \xe2\x82", "Caf\xc3\xa9"},  // the blank the drop exposes goes too
      {"Caf\xc3\xa9\x01 \xf0\x9f", "Caf\xc3\xa9"},
      // Broken UTF-8 elsewhere: Windows-1252 throughout.
      {"\xe9\xc3\xa9\xc3", "\xc3\xa9\xc3\x83\xc2\xa9\xc3\x83"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(ansi_to_utf8(c.bytes, true), c.text);
  }
  // Text declared as UTF-8 needs no proof that the last byte began a character.
  EXPECT_EQ(declared_utf8_to_utf8("Paris \xc3", true), "Paris");
  EXPECT_EQ(declared_utf8_to_utf8("Paris \xc3", false), "Paris \xc3\x83");
}

TEST(Trim, RemovesControlBytesAndBlanksAtBothEndsOnly) {
  EXPECT_EQ(trim(std::string("\0 a b\t\x1f", 7)), "a b");
  EXPECT_EQ(trim(std::string("x\0y", 3)), std::string("x\0y", 3));
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(trim("\xa0x\xa0"), "\xa0x\xa0");
}

TEST(UpperAscii, TouchesAsciiLettersOnly) {
  EXPECT_EQ(upper_ascii("mp3.\xc3\xa9z"), "MP3.\xc3\xa9Z");
  EXPECT_TRUE(equals_ignore_case_ascii("Settings", "SETTINGS"));
  EXPECT_FALSE(equals_ignore_case_ascii("Setting", "Settings"));
}

}  // namespace
}  // namespace kestrune
