// The Ogg page walk shared by the Ogg readers: one page header read where it
// starts, and where the header packets of a stream end, followed across pages
// and past the pages of other streams.

#include "formats/OggPages.h"

#include <gtest/gtest.h>

#include "formats/ogg_test_pages.h"
#include "platform/file.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

using test::ogg::page;

// Identification on a page of its own; the comment packet goes on over a page
// of another stream (serial 7) and ends on the page that also ends the setup
// packet; then audio.
struct Stream {
  std::string id = page(0, {30}, std::string(30, 'i'));
  std::string comment_start = page(0, {255, 255}, std::string(510, 'c'));
  std::string other = page(0, {10}, std::string(10, 'o'), 7);
  std::string headers_end = page(0, {20, 100}, std::string(120, 's'));
  std::string audio = page(4410, {50}, std::string(50, 'a'));
  std::string bytes() const { return id + comment_start + other + headers_end + audio; }
};

std::optional<std::int64_t> end_of(const std::string& bytes, std::int64_t first, std::size_t n) {
  test::TempDir dir;
  test::write_file(dir / "t.ogg", bytes);
  ReadOnlyFile file(dir / "t.ogg");
  return EndOfFirstPackets(file, first, n);
}

TEST(OggPages, ReadsOnePageHeader) {
  const Stream s;
  test::TempDir dir;
  test::write_file(dir / "t.ogg", s.bytes() + page(~0ull, {255}, std::string(255, 'x'), 9));
  ReadOnlyFile file(dir / "t.ogg");
  const auto first = ReadOggPage(file, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->granule, 0);
  EXPECT_EQ(first->serial, 0x4B455354u);
  EXPECT_EQ(first->segments, 1);
  EXPECT_EQ(first->body_offset(), 28);
  EXPECT_EQ(first->end(), static_cast<std::int64_t>(s.id.size()));
  EXPECT_EQ(first->packets_ending(), 1u);

  const auto last = ReadOggPage(file, static_cast<std::int64_t>(s.bytes().size()));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->granule, -1);  // no packet ends on it
  EXPECT_EQ(last->serial, 9u);
  EXPECT_TRUE(last->last_packet_continues());
  EXPECT_EQ(last->packets_ending(), 0u);

  EXPECT_FALSE(ReadOggPage(file, 1));                     // no "OggS" there
  test::write_file(dir / "cut.ogg", s.id.substr(0, 27));  // lacing value cut off
  EXPECT_FALSE(ReadOggPage(ReadOnlyFile(dir / "cut.ogg"), 0));
}

TEST(OggPages, FindsWhereTheHeaderPacketsOfAStreamEnd) {
  const Stream s;
  const auto id_end = static_cast<std::int64_t>(s.id.size());
  const auto headers_end =
      static_cast<std::int64_t>((s.id + s.comment_start + s.other + s.headers_end).size());
  EXPECT_EQ(end_of(s.bytes(), 0, 1), id_end);
  EXPECT_EQ(end_of(s.bytes(), 0, 2), headers_end);  // the comment ends with the setup
  EXPECT_EQ(end_of(s.bytes(), 0, 3), headers_end);  // the other stream's page counts for none
  // After an ID3v2 tag (or anything) in front: the walk starts where it is told.
  EXPECT_EQ(end_of(std::string(100, 'z') + s.bytes(), 100, 3), headers_end + 100);

  const std::string cut = s.bytes().substr(0, static_cast<std::size_t>(headers_end) - 1);
  Stream broken;
  broken.other = std::string(broken.other.size(), 'o');  // no page where one should start
  for (const auto& [bytes, n] : {std::pair{s.bytes(), 5}, std::pair{cut, 3},
                                 std::pair{broken.bytes(), 3}, std::pair{std::string("Ogg"), 1}}) {
    EXPECT_FALSE(end_of(bytes, 0, static_cast<std::size_t>(n))) << bytes.size() << " " << n;
  }
}

}  // namespace
}  // namespace kestrune
