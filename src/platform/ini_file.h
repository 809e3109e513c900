#pragma once
// INI profile files (the settings file and the language files): section and
// key names match without regard to case, values are read up to 2047
// characters, and a write replaces the line of that key or adds it (creating
// the section) while every other line stays as it was, its line ending
// included; new lines take the ending most lines of the file have (LF in a new
// file). Each write replaces the file atomically, so a crash never leaves half
// a file; a file that is a symbolic link is written through to the file it
// points to, and the link stays.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrune {

struct IniWriteError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class IniFile {
 public:
  static constexpr std::size_t kMaxValueLength = 2047;

  // Reads the file if it exists; a missing or unreadable file reads as empty.
  explicit IniFile(std::string path);

  const std::string& path() const { return path_; }

  // The value of the key, cut to 2047 characters; nullopt when the section or
  // the key is missing.
  std::optional<std::string> read_string(const std::string& section, const std::string& key) const;
  // The value as a whole number (decimal, or hex after "0x"/"$"); nullopt when
  // missing or not a number.
  std::optional<std::int32_t> read_integer(const std::string& section,
                                           const std::string& key) const;

  // Writes one key at once. Raises IniWriteError when the file cannot be written.
  void write_string(const std::string& section, const std::string& key, const std::string& value);

  // Every key of a section, in file order (for language files and tests).
  std::vector<std::pair<std::string, std::string>> section_entries(
      const std::string& section) const;

 private:
  struct Located {
    std::optional<std::size_t> section_line;  // the [section] line
    std::size_t section_end = 0;              // one past the section's last line
    std::optional<std::size_t> key_line;
  };
  Located locate(const std::string& section, const std::string& key) const;
  void save() const;
  // The ending most lines have; LF when none has one.
  std::string dominant_ending() const;

  // One line of the file and the ending it had ("\r\n", "\n", or none for a
  // last line without one), which a write keeps.
  struct Line {
    std::string text;
    std::string ending;
  };

  std::string path_;
  std::vector<Line> lines_;
};

}  // namespace kestrune
