#pragma once
// Whole seconds of a playing time, as the branches store them. A time beyond
// what DurationSeconds holds is capped rather than wrapped.

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/numbers.h"

namespace kestrune {

inline std::int32_t capped_seconds(std::int64_t seconds) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      seconds, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Seconds beyond the 32-bit range are capped before they are rounded: a
// damaged size or granule position can ask for more than rounding can hold,
// and that must not end the read (the tag texts come after the playing time).
inline double capped_time(double seconds) {
  constexpr double lowest = std::numeric_limits<std::int32_t>::min();
  constexpr double highest = std::numeric_limits<std::int32_t>::max();
  return std::clamp(seconds, lowest, highest);
}

// Rounded once, an exact half to the even neighbour (Ogg, WMA, WAV).
inline std::int32_t whole_seconds(double seconds) {
  return capped_seconds(round_half_even(capped_time(seconds)));
}

// Rounded to one decimal first, then to a whole number (MP3): 183.46 gives
// 183.5 and then 184.
inline std::int32_t whole_seconds_two_step(double seconds) {
  return capped_seconds(round_half_even(round_one_decimal(capped_time(seconds))));
}

}  // namespace kestrune
