/*
 * Runs ByteReader over one nine-byte array in which each byte's value is its position counted from
 * one, so an expected number shows which bytes were taken and in which order. Fresh readers start
 * every test, because a reader that has failed once stays failed.
 */
#include "platform/bytes.h"

#include <gtest/gtest.h>

#include <array>

namespace kestrune {
namespace {

constexpr std::array<std::uint8_t, 9> kBytes = {0x01, 0x02, 0x03, 0x04, 0x05,
                                                0x06, 0x07, 0x08, 0x09};

TEST(ByteReader, ReadsBothOrdersAndFailsAtTheEndForGood) {
  ByteReader in(kBytes);
  EXPECT_EQ(in.u16le(), 0x0201);
  EXPECT_EQ(in.u24be(), 0x030405u);
  EXPECT_EQ(in.u32le(), 0x09080706u);
  EXPECT_TRUE(in.ok());
  EXPECT_EQ(in.remaining(), 0u);
  EXPECT_EQ(in.u8(), 0);  // past the end: zero, and failed from now on
  EXPECT_FALSE(in.ok());
  // Going back to the start does not clear the failure: seek itself reports false.
  EXPECT_TRUE(in.bytes(0).empty());
  EXPECT_FALSE(in.seek(0));
}

TEST(ByteReader, ANumberThatDoesNotFitIsZeroAndTakesNothing) {
  ByteReader in(kBytes);
  in.skip(7);
  EXPECT_EQ(in.u32be(), 0u);  // two bytes left
  EXPECT_FALSE(in.ok());
}

TEST(ByteReader, ReadsNumbersOfOneToEightBytes) {
  struct Case {
    std::size_t n;
    std::uint64_t le, be;
    bool ok;
  };
  const Case cases[] = {
      {1, 0x01, 0x01, true},
      {3, 0x030201, 0x010203, true},
      {8, 0x0807060504030201, 0x0102030405060708, true},
      {0, 0, 0, false},  // no such number
      {9, 0, 0, false},  // wider than the result
  };
  for (const auto& c : cases) {
    // One reader for each byte order, as both reads must start at the first byte and a failure in
    // one must not colour the other.
    ByteReader le(kBytes), be(kBytes);
    EXPECT_EQ(le.uint_le(c.n), c.le) << c.n;
    EXPECT_EQ(be.uint_be(c.n), c.be) << c.n;
    EXPECT_EQ(le.ok(), c.ok) << c.n;
    EXPECT_EQ(be.ok(), c.ok) << c.n;
  }
}

TEST(ByteReader, AtStartsAtAnOffsetInsideTheData) {
  EXPECT_EQ(ByteReader::at(kBytes, 4).u32le(), 0x08070605u);
  EXPECT_EQ(ByteReader::at(kBytes, 5).u32le(), 0x09080706u);  // the last four bytes
  EXPECT_EQ(ByteReader::at(kBytes, 6).u32le(), 0u);           // runs past the end
  // The data ends at offset 9, so 10 lies outside it and the reader starts out failed.
  auto beyond = ByteReader::at(kBytes, 10);
  EXPECT_FALSE(beyond.ok());
  EXPECT_EQ(beyond.u8(), 0);
}

}  // namespace
}  // namespace kestrune
