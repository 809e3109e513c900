#include "sorting/album_rule.h"

#include <unordered_map>

#include "platform/paths.h"
#include "sorting/name_compare.h"
#include "sorting/read_ahead.h"
#include "sorting/sorting_run.h"

namespace kestrune {

std::string source_folder_key(std::string_view path) {
  const std::string_view folder = folder_of(path);
  return lexically_normal(absolute_path(folder.empty() ? std::string_view(".") : folder));
}

AlbumVerdicts album_verdicts(const std::vector<AlbumKey>& rows) {
  // The rows of each album, by folder and album text without case.
  std::unordered_map<std::string, std::vector<std::size_t>> albums;
  std::vector<std::string> order;  // album keys in the order of their first row
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].album.empty()) continue;
    std::string key = rows[r].folder + '\0' + case_key(rows[r].album);
    auto& members = albums[key];
    if (members.empty()) order.push_back(std::move(key));
    members.push_back(r);
  }
  AlbumVerdicts out(rows.size());
  for (const std::string& key : order) {
    const auto& members = albums[key];
    // Files per artist (letter case ignored), in the order artists first appear.
    struct Count {
      std::size_t files = 0;
      const std::string* spelling = nullptr;
    };
    std::unordered_map<std::string, std::size_t> index;
    std::vector<Count> counts;
    std::size_t named = 0;
    for (const std::size_t r : members) {
      const std::string& artist = rows[r].artist;
      if (artist.empty()) continue;
      ++named;
      const auto [it, added] = index.emplace(case_key(artist), counts.size());
      if (added) counts.push_back({0, &artist});
      ++counts[it->second].files;
    }
    if (named == 0) continue;
    const Count* most = &counts.front();
    for (const Count& c : counts) {
      if (c.files > most->files) most = &c;
    }
    AlbumVerdict verdict;
    if (most->files * 2 <= named && named >= 3) {
      verdict.compilation = true;
    } else {
      verdict.artist = *most->spelling;
    }
    for (const std::size_t r : members) out[r] = verdict;
  }
  return out;
}

std::optional<AlbumVerdicts> read_album_verdicts(SortingHost& host, Tmusicinfo& music_info) {
  const std::size_t count = host.row_count();
  host.progress_start(count);
  std::vector<AlbumKey> keys;
  keys.reserve(count);
  RowReader reader(host, music_info, count);
  for (std::size_t row = 0; row < count; ++row) {
    auto [path, v] = reader.next(row);
    keys.push_back({source_folder_key(path), std::move(v.Album), std::move(v.Artist)});
    host.progress_set(row + 1);
    host.process_events();
    if (host.stop_requested()) return std::nullopt;
  }
  return album_verdicts(keys);
}

}  // namespace kestrune
