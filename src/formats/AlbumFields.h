#pragma once
// The values that keep an album together, as every tag format can carry them
// besides its title, artist and the rest: the album artist, the compilation
// flag and the disc number with the count of discs. Each reader finds them
// under its own names; these rules turn the texts into values the same way
// for all of them.

#include <cstdint>
#include <string_view>

namespace kestrune {

// "1/2" gives disc 1 of 2, "3" disc 3 with no count; blanks around either
// number are allowed. A part that is not a positive whole number gives 0.
struct DiscNumber {
  std::int32_t number = 0;
  std::int32_t total = 0;
};
DiscNumber disc_from_text(std::string_view text);

// A count of discs stored on its own ("2"); 0 when it is not a positive number.
std::int32_t DiscCountFromText(std::string_view text);

// The compilation flag as taggers store it in text: a whole number other than
// 0 ("1"), or "true" in any letter case. Anything else, the empty text
// included, is false.
bool compilation_from_text(std::string_view text);

}  // namespace kestrune
