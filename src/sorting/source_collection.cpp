/*
 * Collects music files by walking a folder tree recursively, where a file must pass both the mask
 * and the extension table, and a false from the callback unwinds every level at once, leaving the
 * paths found so far in the caller's list.
 */
#include "sorting/source_collection.h"

#include <fnmatch.h>

#include "musicinfo/music_formats.h"
#include "platform/dir_search.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kestrune {

bool is_listed_music_file(const std::string& file_name, bool more_formats) {
  const std::string ext = upper_ascii(extension_of(file_name));
  if (ext.size() < 2) return false;
  for (const auto& f : kMusicFormats) {
    if (!f.scan_extension.empty() && ext == f.scan_extension && (more_formats || !f.more_formats)) {
      return true;
    }
  }
  return false;
}

std::string scan_mask_for(const std::string& folder) {
  // An empty folder means the current one, so the mask path always has a folder part to split off.
  return with_trailing_separator(folder.empty() ? std::string(".") : folder) + "*.*";
}

namespace {

// "*.*" matches every name, a name without a dot too.
bool mask_matches(const std::string& mask, const std::string& name) {
  if (mask == "*.*" || mask == "*" || mask.empty()) return true;
  // Letter case counts here, unlike in the extension test, and a leading dot needs a literal one:
  // "*.mp3" misses ".a.mp3", which "*.*" takes above.
  return ::fnmatch(mask.c_str(), name.c_str(), FNM_PERIOD) == 0;
}

bool scan(const std::string& folder, const std::string& mask, std::vector<std::string>& list,
          bool more_formats, const std::function<bool()>& going_on) {
  std::vector<DirEntry> entries;
  if (!list_directory(folder, entries)) return true;  // unreadable: contributes nothing
  std::size_t seen = 0;
  for (const auto& e : entries) {
    // Counts entries of this folder alone: 10000 of them ask at 4096 and 8192, then once more
    // after the loop.
    if (going_on && ++seen % 4096 == 0 && !going_on()) return false;
    if (e.is_file && mask_matches(mask, e.name) && is_listed_music_file(e.name, more_formats)) {
      list.push_back(folder + e.name);
    }
  }
  if (going_on && !going_on()) return false;
  for (const auto& e : entries) {
    // The mask is not applied to folder names.
    if (e.is_folder && e.name.front() != '.' &&
        !scan(folder + e.name + kSeparator, mask, list, more_formats, going_on)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool ScanFolder(const std::string& mask_path, std::vector<std::string>& scan_list,
                bool more_formats, const std::function<bool()>& going_on) {
  const std::string folder = with_trailing_separator(folder_of(mask_path));
  return scan(folder, std::string(file_name_of(mask_path)), scan_list, more_formats, going_on);
}

}  // namespace kestrune
