/*
 * Parses tag text into disc numbers and a compilation flag, sharing one number rule for both disc
 * calls; unusable text becomes 0 or false, not an error.
 */
#include "formats/AlbumFields.h"

#include "platform/numbers.h"
#include "platform/text.h"

namespace kestrune {
namespace {

std::int32_t positive_number(std::string_view text) {
  const auto n = str_to_int(trim_view(text));
  return n && *n > 0 ? *n : 0;
}

}  // namespace

DiscNumber disc_from_text(std::string_view text) {
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return {positive_number(text), 0};
  // Each side is judged alone, so "x/12" gives {0, 12}.
  return {positive_number(text.substr(0, slash)), positive_number(text.substr(slash + 1))};
}

std::int32_t DiscCountFromText(std::string_view text) { return positive_number(text); }

bool compilation_from_text(std::string_view text) {
  const std::string_view trimmed = trim_view(text);
  if (equals_ignore_case_ascii(trimmed, "true")) return true;
  const auto n = str_to_int(trimmed);
  // Unlike the disc numbers, a negative value counts here: only 0 or unparsed text is false.
  return n && *n != 0;
}

}  // namespace kestrune
