#include "platform/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/numbers.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kestrune {
namespace {

// Blanks and tabs around names and values do not count.
std::string_view strip(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// The name of a "[section]" line, or nullopt for any other line.
std::optional<std::string_view> section_name(std::string_view line) {
  line = strip(line);
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  const auto close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return strip(line.substr(1, close - 1));
}

// Splits a "key=value" line; nullopt for lines without '='.
std::optional<std::pair<std::string_view, std::string_view>> key_value(std::string_view line) {
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return std::make_pair(strip(line.substr(0, eq)), strip(line.substr(eq + 1)));
}

std::string errno_text(int err) { return std::strerror(err); }

// The file a write replaces: a settings file kept as a symbolic link (to a
// dotfiles folder, say) is written where the link points, so the link stays
// and its file gets the new content. A link pointing nowhere yet names the
// file to create.
std::string write_target(const std::string& path) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::string link(4096, '\0');
    const ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) break;
    link.resize(static_cast<std::size_t>(n));
    p = link.front() == kSeparator ? link : std::string(folder_of(p)) + link;
  }
  throw IniWriteError("Cannot write " + path + ": " + errno_text(ELOOP));
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {
  std::ifstream in(path_, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    std::string ending = in.eof() ? "" : "\n";
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
      ending.insert(0, "\r");
    }
    lines_.push_back({std::move(line), std::move(ending)});
  }
}

std::string IniFile::dominant_ending() const {
  std::size_t crlf = 0, lf = 0;
  for (const auto& line : lines_) {
    if (line.ending == "\r\n") ++crlf;
    if (line.ending == "\n") ++lf;
  }
  return crlf > lf ? "\r\n" : "\n";
}

IniFile::Located IniFile::locate(const std::string& section, const std::string& key) const {
  Located at;
  bool inside = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (const auto name = section_name(lines_[i].text)) {
      if (inside) break;  // the first section of that name is the one used
      inside = equals_ignore_case_ascii(*name, section);
      if (inside) {
        at.section_line = i;
        at.section_end = i + 1;
      }
      continue;
    }
    if (!inside) continue;
    if (!strip(lines_[i].text).empty()) at.section_end = i + 1;
    if (at.key_line) continue;
    if (const auto kv = key_value(lines_[i].text); kv && equals_ignore_case_ascii(kv->first, key)) {
      at.key_line = i;
    }
  }
  return at;
}

std::optional<std::string> IniFile::read_string(const std::string& section,
                                                const std::string& key) const {
  const auto at = locate(section, key);
  if (!at.key_line) return std::nullopt;
  const auto kv = key_value(lines_[*at.key_line].text);
  return std::string(kv->second.substr(0, kMaxValueLength));
}

std::optional<std::int32_t> IniFile::read_integer(const std::string& section,
                                                  const std::string& key) const {
  const auto text = read_string(section, key);
  if (!text) return std::nullopt;
  return str_to_int(*text);
}

std::vector<std::pair<std::string, std::string>> IniFile::section_entries(
    const std::string& section) const {
  std::vector<std::pair<std::string, std::string>> out;
  bool inside = false;
  for (const auto& line : lines_) {
    if (const auto name = section_name(line.text)) {
      if (inside) break;
      inside = equals_ignore_case_ascii(*name, section);
      continue;
    }
    if (!inside) continue;
    if (const auto kv = key_value(line.text); kv && !kv->first.empty()) {
      out.emplace_back(std::string(kv->first), std::string(kv->second.substr(0, kMaxValueLength)));
    }
  }
  return out;
}

void IniFile::write_string(const std::string& section, const std::string& key,
                           const std::string& value) {
  // A value is one line: line breaks inside it would make foreign keys.
  std::string one_line = value;
  for (char& c : one_line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  const std::string line = key + "=" + one_line;
  const auto at = locate(section, key);
  auto before = lines_;
  const std::string ending = dominant_ending();
  if (at.key_line) {
    lines_[*at.key_line].text = line;  // the line keeps its own ending
  } else if (at.section_line) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at.section_end), {line, ending});
  } else {
    if (!lines_.empty() && !strip(lines_.back().text).empty()) lines_.push_back({{}, ending});
    lines_.push_back({"[" + section + "]", ending});
    lines_.push_back({line, ending});
  }
  try {
    save();
  } catch (...) {
    lines_ = std::move(before);
    throw;
  }
}

void IniFile::save() const {
  // Write a temporary file beside the target, flush it, then rename it over
  // the old file: readers see either the old or the new file, never half.
  std::string content;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    content += lines_[i].text;
    // Only the last line may stay without an ending.
    content +=
        lines_[i].ending.empty() && i + 1 < lines_.size() ? dominant_ending() : lines_[i].ending;
  }
  const std::string target = write_target(path_);
  std::string tmpl =
      std::string(folder_of(target)) + "." + std::string(file_name_of(target)) + ".XXXXXX";
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) throw IniWriteError("Cannot write " + path_ + ": " + errno_text(errno));
  const char* p = content.data();
  std::size_t left = content.size();
  int err = 0;
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (!err && ::fsync(fd) != 0) err = errno;
  // Keep the permissions of a file that is there already.
  struct stat st {};
  ::fchmod(fd, ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(tmpl.c_str(), target.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(tmpl.c_str());
    throw IniWriteError("Cannot write " + path_ + ": " + errno_text(err));
  }
}

}  // namespace kestrune
