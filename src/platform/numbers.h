#pragma once
// Whole-number conversion, rounding and the "%.2d" texts shared by the readers
// and the music info record.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrune {

// Optional leading blanks, an optional '+' or '-', then decimal digits or a
// hexadecimal number introduced by '$', 'x', 'X', "0x" or "0X". The whole text
// must be consumed and the value must fit a signed 32-bit number; anything else
// (the empty text included) gives nullopt.
std::optional<std::int32_t> str_to_int(std::string_view text);

// Raised where a conversion that the caller treats as fatal fails.
struct ConversionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// str_to_int, raising ConversionError on failure.
std::int32_t str_to_int_or_throw(std::string_view text);

// Nearest whole number, an exact half going to the even neighbour. Raises
// ConversionError for values that are not finite or do not fit 64 bits.
std::int64_t round_half_even(double value);

// kbit/s of a bit rate, rounded half to even. A few samples in a big file
// give an absurd figure: it is capped at the largest 32-bit number, not wrapped.
std::int32_t rounded_kbits(double bits_per_second);

// The value rounded to one decimal as printing "%.1f" and reading it back does.
double round_one_decimal(double value);

// "%.2d": at least two digits, 7 gives "07", 123 gives "123".
std::string two_digits(std::int64_t value);

// "%.2d:%.2d:%.2d" of hours, minutes and seconds: 3725 gives "01:02:05".
std::string duration_text(std::int32_t seconds);

}  // namespace kestrune
