#include "sorting/album_rule.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/paths.h"
#include "sorting/name_compare.h"
#include "sorting/read_ahead.h"
#include "sorting/sorting_run.h"

namespace kestrune {
namespace {

// How often the progress moves while the album keys are read, and after how
// many files at the most.
constexpr std::chrono::milliseconds kAlbumKeysShown{100};
constexpr std::size_t kAlbumKeysBatch = 256;

}  // namespace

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
  // The host is asked on this thread only; the readers get the paths.
  std::vector<std::string> paths(count);
  for (std::size_t row = 0; row < count; ++row) paths[row] = host.row_path(row);
  std::vector<AlbumKey> keys(count);

  // Readers, each with a record of its own (readers hold state), take rows in
  // turn; this thread shows how far they are and lets events be processed
  // meanwhile, at least every kAlbumKeysShown.
  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<std::size_t> next{0};
  std::size_t done = 0;  // guarded by mutex
  bool stop = false;     // likewise
  std::exception_ptr failure;
  const bool more_formats = music_info.MoreFormats;
  const auto read = [&] {
    Tmusicinfo record;
    record.MoreFormats = more_formats;
    for (std::size_t row; (row = next++) < count;) {
      AlbumKey key;
      try {
        PlacementValues v = read_clean_values(record, paths[row]);
        key = {source_folder_key(paths[row]), std::move(v.Album), std::move(v.Artist)};
      } catch (...) {
        const std::lock_guard lock(mutex);
        if (!failure) failure = std::current_exception();
        stop = true;
      }
      const std::lock_guard lock(mutex);
      keys[row] = std::move(key);
      ++done;
      if (stop) return;
      if (done == count || done % kAlbumKeysBatch == 0) changed.notify_all();
    }
  };
  {
    const std::size_t readers =
        std::min<std::size_t>(count, std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < readers; ++i) threads.emplace_back(read);
    std::unique_lock lock(mutex);
    // Events are processed at least once, so a stop asked for is seen
    // however quickly the keys were read.
    for (bool last = false; !last;) {
      changed.wait_for(lock, kAlbumKeysShown, [&] { return done == count || stop; });
      const std::size_t shown = done;
      last = done == count || stop;
      lock.unlock();
      host.progress_set(shown);
      host.process_events();
      const bool asked = host.stop_requested();
      lock.lock();
      if (asked) stop = last = true;
    }
    next = count;  // the readers take no further row
  }
  if (failure) std::rethrow_exception(failure);
  if (stop) return std::nullopt;
  return album_verdicts(keys);
}

}  // namespace kestrune
