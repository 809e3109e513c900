/*
 * Splits, joins and compares paths as text, without following links or checking that anything
 * exists; only current_folder asks the system. The functions returning a string_view point into
 * their argument, which must outlive the result. is_within compares the forms made by
 * lexically_normal, so dots and doubled separators do not matter to it.
 */
#include "platform/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace kestrune {

std::string_view file_name_of(std::string_view path) {
  const auto pos = path.rfind(kSeparator);
  return pos == std::string_view::npos ? path : path.substr(pos + 1);
}

// The separator stays on the folder, so folder_of and file_name_of joined give the path back:
// "/a/b" splits into "/a/" and "b".
std::string_view folder_of(std::string_view path) {
  const auto pos = path.rfind(kSeparator);
  return pos == std::string_view::npos ? std::string_view{} : path.substr(0, pos + 1);
}

// The dot belongs to the result, and a name like ".profile" is all extension. Pass a bare file
// name, since a dot in a folder name would be found too.
std::string_view extension_of(std::string_view file_name) {
  const auto pos = file_name.rfind('.');
  return pos == std::string_view::npos ? std::string_view{} : file_name.substr(pos);
}

std::string with_trailing_separator(std::string_view folder) {
  std::string out(folder);
  if (!out.empty() && out.back() != kSeparator) out.push_back(kSeparator);
  return out;
}

std::string current_folder() {
  std::string out;
  // With a null buffer getcwd allocates the text itself, hence the free.
  if (char* cwd = ::getcwd(nullptr, 0)) {
    out = with_trailing_separator(cwd);
    std::free(cwd);
  }
  return out;
}

std::string absolute_path(std::string_view path) {
  if (!path.empty() && path[0] == kSeparator) return std::string(path);
  return current_folder() + std::string(path);
}

std::string lexically_normal(std::string_view path) {
  const bool absolute = !path.empty() && path[0] == kSeparator;
  std::vector<std::string_view> levels;
  std::size_t from = 0;
  while (from <= path.size()) {
    std::size_t to = path.find(kSeparator, from);
    if (to == std::string_view::npos) to = path.size();
    const std::string_view level = path.substr(from, to - from);
    if (level == "..") {
      // A ".." removes the level before it; with none left it is kept in a relative path and
      // dropped at the root. "a/../../b" gives "../b", "/../b" gives "/b".
      if (!levels.empty() && levels.back() != "..") {
        levels.pop_back();
      } else if (!absolute) {
        levels.push_back(level);
      }
    } else if (!level.empty() && level != ".") {
      levels.push_back(level);
    }
    from = to + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (i) out += kSeparator;
    out += levels[i];
  }
  return out.empty() ? "." : out;
}

bool is_within(std::string_view path, std::string_view folder) {
  const std::string p = lexically_normal(path), f = lexically_normal(folder);
  if (p == f) return true;
  if (f == "/") return !p.empty() && p[0] == kSeparator;
  // The separator test keeps "/ab" from counting as inside "/a". The root is handled above because
  // it already ends in its separator.
  return p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == kSeparator;
}

}  // namespace kestrune
