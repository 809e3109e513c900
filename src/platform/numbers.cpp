/*
 * Turns text into 32-bit numbers, rounds floating-point values and formats numbers and durations.
 * str_to_int does the parsing and reports bad text as nullopt, which str_to_int_or_throw turns
 * into a ConversionError. rounded_kbits relies on round_half_even for its rounding and its check
 * for values that are not finite.
 */
#include "platform/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace kestrune {

// The sign comes before the base prefix, so "-$1F" gives -31. Blanks are skipped only in front;
// one after the digits fails the digit test.
std::optional<std::int32_t> str_to_int(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // A sign or prefix with no digits after it, such as "-" or "0x", ends here.
  if (i >= text.size()) return std::nullopt;

  // Accumulate the magnitude; the negative range reaches one further.
  const std::int64_t limit =
      negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
               : std::numeric_limits<std::int32_t>::max();
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    // The check after each digit keeps value at 2147483648 or less, so the next multiplication by
    // 10 or 16 cannot overflow 64 bits.
    value = value * base + digit;
    if (value > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::int32_t str_to_int_or_throw(std::string_view text) {
  const auto value = str_to_int(text);
  if (!value) throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
  return *value;
}

std::int64_t round_half_even(double value) {
  // nearbyint rounds in the current mode, which is to-nearest-even by default.
  const double r = std::nearbyint(value);
  // The bound lies just inside the 64-bit range, about 9.22e18, because converting a double
  // outside it is undefined.
  if (!std::isfinite(r) || r < -9.2e18 || r > 9.2e18) {
    throw ConversionError("value cannot be rounded to a whole number");
  }
  return static_cast<std::int64_t>(r);
}

std::int32_t rounded_kbits(double bits_per_second) {
  const double kbits = bits_per_second / 1000.0;
  const double limit = std::numeric_limits<std::int32_t>::max();
  // The cap comes before the conversion, so an infinite rate gives 2147483647, while NaN passes
  // through min and raises ConversionError. 128500 bit/s is 128.5 and gives 128.
  return static_cast<std::int32_t>(round_half_even(std::min(kbits, limit)));
}

double round_one_decimal(double value) {
  if (!std::isfinite(value)) throw ConversionError("value cannot be formatted");
  // The largest double prints over 300 digits before the point, which still fits.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.1f", value);
  return std::strtod(buf, nullptr);
}

std::string two_digits(std::int64_t value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2lld", static_cast<long long>(value));
  return buf;
}

// Hours are not wrapped into days: 360000 seconds give "100:00:00".
std::string duration_text(std::int32_t seconds) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2d:%.2d:%.2d", seconds / 3600, (seconds % 3600) / 60,
                seconds % 60);
  return buf;
}

}  // namespace kestrune
