#include "sorting/sorting_run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/file_ops.h"
#include "platform/paths.h"
#include "sorting/album_rule.h"
#include "sorting/destination.h"
#include "sorting/plan_existing.h"
#include "sorting/read_ahead.h"

namespace kestrune {
namespace {

// The walk both the run and the plan make: for each row counted at the start,
// read the file, clean the eight values, write the status word, advance the
// progress, let events be processed, then hand the row to `place`, which
// returns false when the walk must end after that row. The values
// of the next rows are read ahead on reader threads while a row is placed
// (RowReader); the host is only ever called from this thread. With `albums`,
// each row's values carry its album's verdict.
template <typename Place>
void walk_rows(SortingHost& host, Tmusicinfo& music_info, const AlbumVerdicts* albums,
               Place place) {
  // Rows added while events are processed lie beyond this count and wait for
  // the next run.
  const std::size_t count = host.row_count();
  host.progress_start(count);
  RowReader reader(host, music_info, count);
  for (std::size_t row = 0; row < count; ++row) {
    auto [path, v] = reader.next(row);
    if (albums && row < albums->size()) v.album = (*albums)[row];

    const bool tagged =
        !v.Artist.empty() || !v.Album.empty() || !v.Genre.empty() || !v.Year.empty();
    const char* status = tagged ? kStatusTagOk : kStatusNoTag;
    host.set_row_status(row, status);
    host.progress_set(row + 1);
    host.process_events();

    if (!place(row, path, v, status, reader) || host.stop_requested()) break;
  }
}

// What the disk says about one planned target, without changing anything:
// the source can be read, no file stands where a level must go, the target
// is free.
void check_on_disk(const std::string& source, const PlacementPlan& p, RowPlan& row) {
  row.source_unreadable = !is_readable_file(source);
  if (row.source_unreadable) row.audio = AudioFound::Yes;  // not read is no finding
  row.empty_name = p.file_name.empty();
  if (auto blocked = blocked_level(p)) {
    row.level_blocked = true;
    row.rare_to_fill().blocked_path = std::move(*blocked);
    return;
  }
  if (!row.empty_name) row.target_exists = path_exists(p.target_path);
}

// Duplicates among the planned rows, with the progress shown anew for the
// files compared; the host's stop request ends the search.
void find_duplicates_of_plan(SortingHost& host, SortingPlan& plan,
                             const std::vector<std::string>& sources) {
  std::size_t shown_total = 0;
  plan_duplicates(plan, sources, [&](std::size_t done, std::size_t total) {
    if (total != shown_total) host.progress_start(shown_total = total);
    host.progress_set(done);
    host.process_events();
    return !host.stop_requested();
  });
}

// With settings.KeepAlbums, the verdicts on the albums of every row, read
// before the walk. False when the host asked to stop meanwhile: the progress
// then shows that no row was done, and ends.
bool albums_first(SortingHost& host, Tmusicinfo& music_info, const SettingsValues& settings,
                  std::optional<AlbumVerdicts>& albums) {
  if (!settings.KeepAlbums) return true;
  albums = read_album_verdicts(host, music_info);
  if (albums) return true;
  host.progress_start(host.row_count());
  host.progress_end();
  return false;
}

// What the run would do after the last row (as deal_with_left_behind does),
// on the last row of each source folder.
void plan_left_behind(SortingPlan& plan, const SortingHost& host, const std::string& destination,
                      const SettingsValues& settings, const Destination& found) {
  const bool prune = settings.PruneSources && !settings.CopyFiles;
  if (!settings.Companions && !prune) return;
  const RowTarget target_of = [&](std::size_t row) -> const std::string* {
    return plan.rows[row].will_place ? &plan.rows[row].target_path : nullptr;
  };
  std::vector<FolderAfter> folders = source_folders_of(host, plan.rows.size());
  std::unordered_set<std::string> leaving, emptied, taken;
  for (FolderAfter& f : folders) {
    if (settings.Companions) plan_companions(f, target_of, settings, found.names(), &taken);
    if (!prune) continue;
    const std::string prefix = with_trailing_separator(f.folder);
    for (std::size_t i = 0; i < f.rows.size(); ++i) {
      if (target_of(f.rows[i])) leaving.insert(prefix + f.names[i]);
    }
    for (const CompanionFile& c : f.companions) {
      if (f.stay == CompanionsStay::No && c.outcome == PlaceOutcome::Placed) {
        leaving.insert(c.source);
      }
    }
  }
  for (FolderAfter& f : folders) {
    const bool moves_from = std::any_of(f.rows.begin(), f.rows.end(),
                                        [&](std::size_t row) { return target_of(row) != nullptr; });
    if (prune && moves_from) plan_pruning(f, destination, leaving, emptied);
    std::vector<PlanNote> notes = notes_of(f);
    if (!notes.empty()) plan.rows[f.rows.back()].rare_to_fill().after = std::move(notes);
  }
}

// After the last row: the companion files of each source folder follow its
// files, and (in a move) the folders the run emptied go, as the settings are
// now.
void deal_with_left_behind(SortingHost& host, std::size_t count,
                           const std::vector<std::optional<std::string>>& placed,
                           const std::string& destination, const SettingsValues& settings,
                           PlacementRecorder* recorder, const Destination& found) {
  const bool prune = settings.PruneSources && !settings.CopyFiles;
  if (!settings.Companions && !prune) return;
  const RowTarget target_of = [&](std::size_t row) -> const std::string* {
    return row < placed.size() && placed[row] ? &*placed[row] : nullptr;
  };
  for (FolderAfter& f : source_folders_of(host, count)) {
    if (settings.Companions) {
      plan_companions(f, target_of, settings, found.names());
      place_companions(f, settings, recorder);
    }
    const bool moved_from = std::any_of(f.rows.begin(), f.rows.end(),
                                        [&](std::size_t row) { return target_of(row) != nullptr; });
    if (prune && moved_from) prune_emptied(f, destination, recorder);
    if (!f.companions.empty() || !f.pruned.empty()) host.folder_done(f);
  }
}

}  // namespace

DestinationState destination_state(const std::string& destination) {
  if (destination.empty()) return DestinationState::NotChosen;
  if (is_directory(destination)) return DestinationState::Usable;
  return path_exists(destination) ? DestinationState::NotAFolder : DestinationState::Missing;
}

std::optional<std::string> destination_problem(const std::string& destination) {
  switch (destination_state(destination)) {
    case DestinationState::Usable:
      break;
    case DestinationState::NotChosen:
      return "No destination folder is chosen.";
    case DestinationState::Missing:
      return "The destination " + destination + " does not exist.";
    case DestinationState::NotAFolder:
      return "The destination " + destination + " is not a folder.";
  }
  return std::nullopt;
}

std::optional<std::string> destination_unwritable(const std::string& destination) {
  // As the user the run writes for; root is refused too by a read-only mount
  // or an immutable folder.
  if (const int err = write_permission(destination)) return std::string(std::strerror(err));
  return std::nullopt;
}

void run_sorting(SortingHost& host, Tmusicinfo& music_info, const std::string& destination,
                 const SettingsValues& settings, PlacementRecorder* recorder,
                 const DuplicatesAside* aside) {
  std::optional<AlbumVerdicts> albums;
  if (!albums_first(host, music_info, settings, albums)) return;
  // Targets this run placed files at, so that a row finding its target taken
  // can say by which row.
  std::unordered_map<std::string, std::size_t> placed_at;
  KnownFolders folders;  // made or found by this run
  std::string current = destination;
  std::optional<Destination> found(std::in_place, destination);
  // Where each row's file went, for what the files leave behind; the rows
  // the walk counts (none are added before it counts them).
  const bool after = settings.Companions || settings.PruneSources;
  std::vector<std::optional<std::string>> placed;
  const std::size_t count = host.row_count();
  walk_rows(host, music_info, albums ? &*albums : nullptr,
            [&](std::size_t row, const std::string& path, const PlacementValues& v, const char*,
                RowReader& reader) {
              const std::string chosen = host.destination_now();
              if (!chosen.empty() &&
                  with_trailing_separator(chosen) != with_trailing_separator(current) &&
                  destination_state(chosen) == DestinationState::Usable &&
                  (!recorder || recorder->destination_changed(chosen))) {
                current = chosen;
                found.emplace(current);
              }
              PlaceResult result =
                  PlaceFile(path, current, v, settings, &folders, recorder, &*found);
              if (settle_existing(result, path, settings.CopyFiles, aside, recorder)) {
                reader.touched();
              }
              // Whatever may have changed what lies at the source or the target
              // (all but a target found taken) makes the later rows read ahead
              // look at their files again.
              if (result.outcome != PlaceOutcome::TargetExists) reader.touched();
              if (result.outcome == PlaceOutcome::Placed) {
                placed_at.emplace(result.target_path, row);
              } else if (result.outcome == PlaceOutcome::TargetExists) {
                if (const auto it = placed_at.find(result.target_path); it != placed_at.end()) {
                  result.earlier_row = it->second;
                }
              }
              if (after) {
                if (placed.size() <= row) placed.resize(row + 1);
                if (result.outcome == PlaceOutcome::Placed) placed[row] = result.target_path;
              }
              host.row_placed(row, result);
              // A step that could not be recorded: the run ends after this file.
              return !(recorder && recorder->broken());
            });
  if (after) deal_with_left_behind(host, count, placed, current, settings, recorder, *found);
  host.progress_end();
}

void run_sorting_journaled(SortingHost& host, Tmusicinfo& music_info,
                           const std::string& destination, const SettingsValues& settings,
                           RunJournal* journal, const DuplicatesAside* aside) {
  run_sorting(host, music_info, destination, settings, journal, aside);
  if (journal) journal->finish();
}

SortingPlan plan_sorting(SortingHost& host, Tmusicinfo& music_info, const std::string& destination,
                         const SettingsValues& settings, const DuplicatesAside* aside) {
  SortingPlan plan;
  // The sources, for what is found by comparing files once every row is planned.
  const bool compare_rows = settings.FindDuplicates || (aside && !settings.CopyFiles);
  std::vector<std::string> sources;
  std::optional<AlbumVerdicts> albums;
  if (!albums_first(host, music_info, settings, albums)) return plan;
  plan.destination = with_trailing_separator(destination);
  plan.name_case = folder_name_case(plan.destination);
  Destination found(destination);
  plan.file_system = found.file_system();
  if (auto why = destination_unwritable(plan.destination)) plan.unwritable = std::move(*why);
  // One row for each counted: grown by doubling, a million rows would hold
  // the old and the new array at once.
  plan.rows.reserve(host.row_count());
  walk_rows(host, music_info, albums ? &*albums : nullptr,
            [&](std::size_t, const std::string& path, const PlacementValues& v, const char* status,
                RowReader&) {
              PlacementPlan p = plan_placement(path, destination, v, settings, found.names());
              plan.windows_names = plan.windows_names || p.windows_names;
              RowPlan row;
              FolderFindings folders =
                  examine_levels(p, found, settings.MatchExisting, plan.name_case);
              if (!folders.empty()) row.rare_to_fill().folders = std::move(folders);
              row.target_path = p.target_path;
              row.below_destination = p.destination.size();
              row.status = status;
              row.name_shortened = p.shortened;
              if (!p.fallbacks.empty()) row.rare_to_fill().fallbacks = p.fallbacks;
              if (!p.windows_changes.empty()) {
                row.rare_to_fill().windows_changes = std::move(p.windows_changes);
              }
              row.kept_name = p.kept_own_name;
              row.audio = v.audio;
              row.copy = settings.CopyFiles;
              row.destination_unwritable = !plan.unwritable.empty();
              check_on_disk(path, p, row);
              if (row.target_exists) plan_existing(row, path, settings.CopyFiles, aside);
              if (compare_rows) sources.push_back(path);
              plan.rows.push_back(std::move(row));
              return true;
            });
  // A million rows take seconds: the host handles its events meanwhile.
  host.progress_busy();
  find_clashes(plan, [&] { host.process_events(); });
  plan_asides(plan, sources, settings.CopyFiles, aside);
  if (settings.FindDuplicates && !host.stop_requested())
    find_duplicates_of_plan(host, plan, sources);
  plan_left_behind(plan, host, destination, settings, found);
  host.progress_end();
  return plan;
}

}  // namespace kestrune
