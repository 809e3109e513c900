/*
 * Splits paths by searching for the last separator or dot, without touching the file system. The
 * splitters return views into the caller's text, so that text must outlive them.
 */
#include "platform/paths.h"

namespace kestrune {

std::string_view file_name_of(std::string_view path) {
  const auto pos = path.rfind(kSeparator);
  return pos == std::string_view::npos ? path : path.substr(pos + 1);
}

std::string_view folder_of(std::string_view path) {
  const auto pos = path.rfind(kSeparator);
  return pos == std::string_view::npos ? std::string_view{} : path.substr(0, pos + 1);
}

// "song.tar.gz" gives ".gz", and ".hidden" gives the whole name.
std::string_view extension_of(std::string_view file_name) {
  const auto pos = file_name.rfind('.');
  return pos == std::string_view::npos ? std::string_view{} : file_name.substr(pos);
}

std::string with_trailing_separator(std::string_view folder) {
  std::string out(folder);
  if (!out.empty() && out.back() != kSeparator) out.push_back(kSeparator);
  return out;
}

}  // namespace kestrune
