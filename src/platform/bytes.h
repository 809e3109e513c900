#pragma once
// One small reader over a block of bytes, used by every format: each read
// checks what is left first and fails cleanly at the end of the data. After a
// failure the reader stays failed and every read gives zero or nothing, so a
// walk can read on and test ok() once.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrune {

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}
  // A reader of data from offset on (a field of a block already read); failed
  // when offset lies beyond the data.
  static ByteReader at(std::span<const std::uint8_t> data, std::size_t offset) {
    ByteReader in(data);
    in.skip(offset);
    return in;
  }

  bool ok() const { return ok_; }
  std::size_t position() const { return pos_; }
  std::size_t size() const { return data_.size(); }
  std::size_t remaining() const { return ok_ ? data_.size() - pos_ : 0; }

  std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)); }
  std::uint16_t u16le() { return static_cast<std::uint16_t>(take_le(2)); }
  std::uint16_t u16be() { return static_cast<std::uint16_t>(take(2)); }
  std::uint32_t u24be() { return static_cast<std::uint32_t>(take(3)); }
  std::uint32_t u32le() { return static_cast<std::uint32_t>(take_le(4)); }
  std::uint32_t u32be() { return static_cast<std::uint32_t>(take(4)); }
  std::uint64_t u64le() { return take_le(8); }
  // A number of n bytes, n from 1 to 8 (any other n fails).
  std::uint64_t uint_le(std::size_t n) { return n >= 1 && n <= 8 ? take_le(n) : fail(); }
  std::uint64_t uint_be(std::size_t n) { return n >= 1 && n <= 8 ? take(n) : fail(); }

  // The next n bytes; an empty span (and failure) when fewer are left.
  std::span<const std::uint8_t> bytes(std::size_t n) {
    if (!need(n)) return {};
    auto out = data_.subspan(pos_, n);
    pos_ += n;
    return out;
  }
  std::string_view chars(std::size_t n) {
    const auto b = bytes(n);
    return {reinterpret_cast<const char*>(b.data()), b.size()};
  }
  bool skip(std::size_t n) {
    if (!need(n)) return false;
    pos_ += n;
    return true;
  }
  // Moves to an absolute position within the data (the end included).
  bool seek(std::size_t pos) {
    if (!ok_ || pos > data_.size()) return ok_ = false;
    pos_ = pos;
    return true;
  }

 private:
  bool need(std::size_t n) {
    if (!ok_ || data_.size() - pos_ < n) return ok_ = false;
    return true;
  }
  std::uint64_t fail() {
    ok_ = false;
    return 0;
  }
  std::uint64_t take(std::size_t n) {  // big-endian
    if (!need(n)) return 0;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | data_[pos_ + i];
    pos_ += n;
    return v;
  }
  std::uint64_t take_le(std::size_t n) {
    if (!need(n)) return 0;
    std::uint64_t v = 0;
    for (std::size_t i = n; i-- > 0;) v = (v << 8) | data_[pos_ + i];
    pos_ += n;
    return v;
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace kestrune
