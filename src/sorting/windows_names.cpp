#include "sorting/windows_names.h"

#include <array>

#include "platform/text.h"

namespace kestrune {
namespace {

// Bytes and UTF-16 code units of the character (or stray byte) at s[i].
struct Step {
  std::size_t bytes, units;
};
Step step_at(std::string_view s, std::size_t i) {
  const int len = utf8_sequence_length(s, i);
  if (len <= 0) return {1, 1};
  return {static_cast<std::size_t>(len), len == 4 ? 2u : 1u};
}

// The device words, upper-case; "\xC2\xB9" and so on are the superscripts
// one, two and three, which Windows reserves after COM and LPT as well.
constexpr std::array<std::string_view, 28> kDeviceWords = {
    "CON",         "PRN",         "AUX",         "NUL",         "COM1",        "COM2",
    "COM3",        "COM4",        "COM5",        "COM6",        "COM7",        "COM8",
    "COM9",        "LPT1",        "LPT2",        "LPT3",        "LPT4",        "LPT5",
    "LPT6",        "LPT7",        "LPT8",        "LPT9",        "COM\xC2\xB9", "COM\xC2\xB2",
    "COM\xC2\xB3", "LPT\xC2\xB9", "LPT\xC2\xB2", "LPT\xC2\xB3",
};

// The length of the device word a name starts with, 0 when it is none.
std::size_t device_word_length(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (const std::string_view word : kDeviceWords) {
    if (stem.size() != word.size()) continue;
    bool same = true;
    for (std::size_t i = 0; same && i < word.size(); ++i) {
      char c = stem[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      same = c == word[i];
    }
    if (same) return word.size();
  }
  return 0;
}

bool refused_by_windows(char c) {
  switch (c) {
    case '"':
    case '*':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
      return true;
    default:
      return static_cast<unsigned char>(c) < 32;
  }
}

}  // namespace

std::size_t utf16_length(std::string_view name) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < name.size();) {
    const Step s = step_at(name, i);
    units += s.units;
    i += s.bytes;
  }
  return units;
}

std::string cut_to_fit(std::string_view text, std::size_t max_bytes, std::size_t max_units) {
  std::size_t i = 0, units = 0;
  while (i < text.size()) {
    const Step s = step_at(text, i);
    if (i + s.bytes > max_bytes || units + s.units > max_units) break;
    i += s.bytes;
    units += s.units;
  }
  return std::string(text.substr(0, i));
}

bool is_reserved_device_name(std::string_view name) { return device_word_length(name) != 0; }

std::string windows_name(std::string name) {
  for (char& c : name) {
    if (refused_by_windows(c)) c = '_';
  }
  for (auto it = name.rbegin(); it != name.rend() && (*it == '.' || *it == ' '); ++it) *it = '_';
  if (const std::size_t word = device_word_length(name)) name.insert(word, 1, '_');
  return name;
}

}  // namespace kestrune
