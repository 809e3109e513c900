#include "sorting/sorting_run.h"

#include <unistd.h>

#include "platform/file_ops.h"

namespace kestrune {

std::optional<std::string> destination_problem(const std::string& destination) {
  if (destination.empty()) return "No destination folder is chosen.";
  if (!is_directory(destination)) {
    return "The destination " + destination +
           (path_exists(destination) ? " is not a folder." : " does not exist.");
  }
  return std::nullopt;
}

void RunSorting(SortingHost& host, Tmusicinfo& music_info, const std::string& destination,
                const SettingsValues& settings, RunMode mode) {
  // Rows added while events are processed lie beyond this count and wait for
  // the next run.
  const std::size_t count = host.row_count();
  host.progress_start(count);
  for (std::size_t row = 0; row < count; ++row) {
    const std::string path = host.row_path(row);
    music_info.Read(path);  // the fields tell what was found, not the result

    PlacementValues v;
    v.Artist = CleanValue(music_info.Artist);
    v.Album = CleanValue(music_info.Album);
    v.Genre = CleanValue(music_info.Genre);
    v.Year = CleanValue(music_info.Year);
    v.Title = CleanValue(music_info.Title);
    v.Track = CleanValue(music_info.Track);
    v.Comment = CleanValue(music_info.Comment);
    v.Bitrate = CleanValue(music_info.Bitrate);

    const bool tagged = !v.Artist.empty() || !v.Album.empty() || !v.Genre.empty() || !v.Year.empty();
    host.set_row_status(row, tagged ? kStatusTagOk : kStatusNoTag);
    host.progress_set(row + 1);
    host.process_events();

    if (mode == RunMode::Place) {
      host.row_placed(row, PlaceFile(path, destination, v, settings));
    } else {
      const auto plan = PlanPlacement(path, destination, v, settings);
      const bool taken = ::access(plan.target_path.c_str(), F_OK) == 0;
      host.row_placed(row, {taken ? PlaceOutcome::TargetExists : PlaceOutcome::Planned,
                            plan.target_path, taken ? "target exists" : ""});
    }
    if (host.stop_requested()) break;
  }
  host.progress_end();
}

}  // namespace kestrune
