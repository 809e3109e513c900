// The comment list walk shared by the Ogg Vorbis, Opus and FLAC readers, over
// lists held in memory: where the readers' rules differ (a string cut off by
// the end of the data, a count with its top bit set or beyond the cap).

#include "formats/VorbisComment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "formats/ogg_test_pages.h"

namespace kestrune::vorbiscomment {
namespace {

using test::ogg::le32;

// A comment list in memory, read as the readers' sources are.
struct Bytes {
  std::string data;
  std::size_t at = 0;

  std::size_t read(void* out, std::size_t n) {
    n = std::min(n, data.size() - at);
    std::memcpy(out, data.data() + at, n);
    at += n;
    return n;
  }
  std::uint64_t skip(std::uint64_t n) {
    n = std::min<std::uint64_t>(n, data.size() - at);
    at += n;
    return n;
  }
};

std::string string_of(const std::string& text) {
  return le32(static_cast<std::uint32_t>(text.size())) + text;
}

TEST(CommentList, TheRulesOfEachReaderAtACutStringAndAtTheCount) {
  const std::string head = string_of("vendor") + le32(2) + string_of("TITLE=a");
  const std::string long_artist = "ARTIST=" + std::string(253, 'b');  // 260 bytes
  // The string's first 250 bytes are there, its last 10 are not.
  const std::string cut_after_view = head + le32(270) + long_artist;
  // Only 8 of its 20 bytes are there.
  const std::string cut_in_view = head + le32(20) + "ARTIST=b";
  // 65536 empty strings, then a title: beyond the cap of an unsigned count.
  std::string beyond_cap = string_of("vendor") + le32(MaxComments + 1);
  for (std::uint32_t i = 0; i < MaxComments; ++i) beyond_cap += le32(0);
  beyond_cap += string_of("TITLE=late");
  const std::string top_bit = string_of("vendor") + le32(0x80000000u) + string_of("TITLE=a");

  const ListRules vorbis{CutString::Kept, true};
  const ListRules packet{};  // Opus, FLAC in Ogg
  const ListRules block{CutString::Dropped, false};
  const std::string seen_artist = std::string(243, 'b');  // the 250 bytes looked at
  struct Case {
    const char* what;
    const std::string& list;
    ListRules rules;
    std::string title, artist;
  };
  const Case cases[] = {
      {"cut after the view, Vorbis", cut_after_view, vorbis, "a", seen_artist},
      {"cut after the view, packet", cut_after_view, packet, "a", seen_artist},
      {"cut after the view, block", cut_after_view, block, "a", ""},
      {"cut in the view, Vorbis", cut_in_view, vorbis, "a", "b"},
      {"cut in the view, packet", cut_in_view, packet, "a", ""},
      {"cut in the view, block", cut_in_view, block, "a", ""},
      {"top bit, signed: no comments", top_bit, vorbis, "", ""},
      {"top bit, unsigned: to the end of the data", top_bit, packet, "a", ""},
      {"beyond the cap, signed", beyond_cap, vorbis, "late", ""},
      {"beyond the cap, unsigned", beyond_cap, block, "", ""},
  };
  for (const auto& c : cases) {
    Bytes in{c.list};
    VorbisTag tag;
    ReadComments(in, tag, c.rules);
    CommentFields fields;
    fields.TakeComments(tag);
    EXPECT_EQ(fields.Vendor, "vendor") << c.what;
    EXPECT_EQ(fields.Title, c.title) << c.what;
    EXPECT_EQ(fields.Artist, c.artist) << c.what;
  }
}

}  // namespace
}  // namespace kestrune::vorbiscomment
