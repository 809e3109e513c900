#pragma once
// Path splitting on the native separator. Paths are UTF-8 byte strings and are
// never normalised, so what was listed is what is used.

#include <string>
#include <string_view>

namespace kestrune {

inline constexpr char kSeparator = '/';

// Everything after the last separator (the whole path when there is none).
std::string_view file_name_of(std::string_view path);
// Everything up to and including the last separator (empty when there is none).
std::string_view folder_of(std::string_view path);
// The part of a file name from its last dot on, dot included; empty without a dot.
std::string_view extension_of(std::string_view file_name);
// The folder with a separator appended when it does not end in one (an empty
// folder stays empty).
std::string with_trailing_separator(std::string_view folder);

// The current folder with a trailing separator; empty when it cannot be found.
std::string current_folder();
// The path made absolute against the current folder (as it is when called);
// an absolute path stays as it is.
std::string absolute_path(std::string_view path);
// The path with repeated separators, "." levels and ".." levels (with the
// level before them) taken out by their text alone, without asking the file
// system; no trailing separator. "/" stays "/".
std::string lexically_normal(std::string_view path);
// Whether path lies at or below folder, both taken lexically normal.
bool is_within(std::string_view path, std::string_view folder);

}  // namespace kestrune
