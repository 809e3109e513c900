// The Ogg page walk shared by the Ogg readers: one page header read where it
// starts, where the header packets of a stream end, the packets of a stream
// read across pages and past the pages of other streams, and the stream's last
// page found from the end of the file.

#include "formats/OggPages.h"

#include <gtest/gtest.h>

#include "formats/ogg_test_pages.h"
#include "platform/file.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

using test::ogg::kContinued;
using test::ogg::page;

// Identification on a page of its own; the comment packet goes on over a page
// of another stream (serial 7) and ends on the page that also ends the setup
// packet; then audio.
struct Stream {
  std::string id = page(0, {30}, std::string(30, 'i'));
  std::string comment_start = page(0, {255, 255}, std::string(510, 'c'));
  std::string other = page(0, {10}, std::string(10, 'o'), 7);
  std::string headers_end = page(0, {20, 100}, std::string(120, 's'), 0x4B455354, kContinued);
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
  const auto first = read_ogg_page(file, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->granule, 0);
  EXPECT_EQ(first->serial, 0x4B455354u);
  EXPECT_EQ(first->segments, 1);
  EXPECT_EQ(first->body_offset(), 28);
  EXPECT_EQ(first->end(), static_cast<std::int64_t>(s.id.size()));
  EXPECT_EQ(first->packets_ending(), 1u);

  const auto last = read_ogg_page(file, static_cast<std::int64_t>(s.bytes().size()));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->granule, -1);  // no packet ends on it
  EXPECT_EQ(last->serial, 9u);
  EXPECT_TRUE(last->last_packet_continues());
  EXPECT_EQ(last->packets_ending(), 0u);

  EXPECT_FALSE(read_ogg_page(file, 1));                   // no "OggS" there
  test::write_file(dir / "cut.ogg", s.id.substr(0, 27));  // lacing value cut off
  EXPECT_FALSE(read_ogg_page(ReadOnlyFile(dir / "cut.ogg"), 0));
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

// Every packet of the stream with what was read of it, each read in pieces
// of `piece` bytes; "!" marks a packet that was cut off.
std::vector<std::string> packets_of(const std::string& bytes, std::size_t piece = 7) {
  test::TempDir dir;
  test::write_file(dir / "t.ogg", bytes);
  ReadOnlyFile file(dir / "t.ogg");
  OggPacketReader reader(file, 0);
  std::vector<std::string> out;
  while (reader.next_packet()) {
    std::string packet;
    std::string buf(piece, '\0');
    for (std::size_t n; (n = reader.read(buf.data(), piece)) > 0;) packet.append(buf, 0, n);
    out.push_back(packet + (reader.packet_cut() ? "!" : ""));
  }
  return out;
}

TEST(OggPacketReader, ReadsPacketsAcrossPagesAndPastOtherStreams) {
  const Stream s;
  EXPECT_EQ(
      packets_of(s.bytes()),
      (std::vector<std::string>{std::string(30, 'i'), std::string(510, 'c') + std::string(20, 's'),
                                std::string(100, 's'), std::string(50, 'a')}));
  EXPECT_EQ(packets_of(s.bytes(), 1000).size(), 4u);

  // A page that does not say it goes on with the packet cuts it off; the
  // next packet begins on that page.
  Stream unflagged;
  unflagged.headers_end = page(0, {20, 100}, std::string(120, 's'));
  EXPECT_EQ(packets_of(unflagged.bytes()),
            (std::vector<std::string>{std::string(30, 'i'), std::string(510, 'c') + "!",
                                      std::string(20, 's'), std::string(100, 's'),
                                      std::string(50, 'a')}));
  // So does a missing page, or one that runs past the end of the file.
  const std::string to_comment = s.id + s.comment_start;
  for (const std::string& bytes : {to_comment, to_comment + s.headers_end.substr(0, 60)}) {
    EXPECT_EQ(packets_of(bytes),
              (std::vector<std::string>{std::string(30, 'i'), std::string(510, 'c') + "!"}));
  }
  // The rest of a packet this reader never began is passed over.
  EXPECT_EQ(packets_of(s.headers_end + s.audio),
            (std::vector<std::string>{std::string(100, 's'), std::string(50, 'a')}));
  EXPECT_TRUE(packets_of("OggS").empty());
}

TEST(OggPacketReader, PassesOverWhatIsNotReadAndKnowsWhereThePageEnds) {
  const Stream s;
  test::TempDir dir;
  test::write_file(dir / "t.ogg", s.bytes());
  ReadOnlyFile file(dir / "t.ogg");
  OggPacketReader reader(file, 0);
  ASSERT_TRUE(reader.next_packet());
  ASSERT_TRUE(reader.next_packet());  // the first one passed over unread
  char c[3] = {};
  ASSERT_EQ(reader.read(c, 3), 3u);
  EXPECT_EQ(std::string(c, 3), "ccc");
  reader.skip(1000);
  EXPECT_FALSE(reader.packet_cut());
  EXPECT_EQ(reader.page_end(), static_cast<std::int64_t>(s.bytes().size() - s.audio.size()));
}

std::optional<OggPage> last_page(const std::string& bytes, std::uint32_t serial = 0x4B455354,
                                 std::int64_t not_before = 0) {
  test::TempDir dir;
  test::write_file(dir / "t.ogg", bytes);
  ReadOnlyFile file(dir / "t.ogg");
  return last_ogg_page(file, serial, not_before);
}

TEST(OggPages, FindsTheLastPageOfAStreamFromTheEnd) {
  const Stream s;
  const auto at_audio = static_cast<std::int64_t>(s.bytes().size() - s.audio.size());
  ASSERT_TRUE(last_page(s.bytes()));
  EXPECT_EQ(last_page(s.bytes())->granule, 4410);
  EXPECT_EQ(last_page(s.bytes())->offset, at_audio);

  // Passed over: "OggS" inside audio data (no valid checksum), a page of
  // another stream, a page on which no packet ends, a page cut off by the end.
  std::string fake = page(9999, {40}, std::string(40, 'f'));
  fake[30] ^= 1;
  const std::string later = "OggS" + page(77777, {10}, std::string(10, 'o'), 7) +
                            page(~0ull, {255}, std::string(255, 'y')) +
                            page(8888, {10}, std::string(10, 'z')).substr(0, 30);
  EXPECT_EQ(last_page(s.bytes() + fake + later)->granule, 4410);
  EXPECT_EQ(last_page(s.bytes() + later, 7)->granule, 77777);

  // A last page far from the end: past the first block searched, found in the second.
  const std::string other(60000, 'n');
  EXPECT_EQ(last_page(s.bytes() + page(1, {255}, other.substr(0, 255), 7) + other)->granule, 4410);
  // Nothing before not_before, nothing in a file without pages.
  EXPECT_FALSE(last_page(s.bytes(), 0x4B455354, at_audio + 1));
  EXPECT_FALSE(last_page(std::string(100000, 'q')));
  EXPECT_FALSE(last_page(""));
}

}  // namespace
}  // namespace kestrune
