#include "sorting/sorting_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <unordered_map>

#include "platform/file_ops.h"
#include "platform/paths.h"
#include "sorting/destination.h"
#include "sorting/read_ahead.h"

namespace kestrune {
namespace {

// The walk both the run and the plan make: for each row counted at the start,
// read the file, clean the eight values, write the status word, advance the
// progress, let events be processed, then hand the row to `place`. The values
// of the next rows are read ahead on reader threads while a row is placed
// (RowReader); the host is only ever called from this thread.
template <typename Place>
void walk_rows(SortingHost& host, Tmusicinfo& music_info, Place place) {
  // Rows added while events are processed lie beyond this count and wait for
  // the next run.
  const std::size_t count = host.row_count();
  host.progress_start(count);
  RowReader reader(host, music_info, count);
  for (std::size_t row = 0; row < count; ++row) {
    const auto [path, v] = reader.next(row);

    const bool tagged =
        !v.Artist.empty() || !v.Album.empty() || !v.Genre.empty() || !v.Year.empty();
    const char* status = tagged ? kStatusTagOk : kStatusNoTag;
    host.set_row_status(row, status);
    host.progress_set(row + 1);
    host.process_events();

    place(row, path, v, status, reader);
    if (host.stop_requested()) break;
  }
}

// What the disk says about one planned target, without changing anything:
// the source can be read, no file stands where a level must go, the target
// is free.
void check_on_disk(const std::string& source, const PlacementPlan& p, RowPlan& row) {
  struct stat st {};
  row.source_unreadable = ::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
                          ::access(source.c_str(), R_OK) != 0;
  row.empty_name = p.file_name.empty();
  if (auto blocked = blocked_level(p)) {
    row.level_blocked = true;
    row.blocked_path = std::move(*blocked);
    return;
  }
  if (!row.empty_name) row.target_exists = ::lstat(p.target_path.c_str(), &st) == 0;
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

void RunSorting(SortingHost& host, Tmusicinfo& music_info, const std::string& destination,
                const SettingsValues& settings, PlacementRecorder* recorder) {
  // Targets this run placed files at, so that a row finding its target taken
  // can say by which row.
  std::unordered_map<std::string, std::size_t> placed_at;
  KnownFolders folders;  // made or found by this run
  Destination found(destination);
  walk_rows(host, music_info,
            [&](std::size_t row, const std::string& path, const PlacementValues& v, const char*,
                RowReader& reader) {
              PlaceResult result =
                  PlaceFile(path, destination, v, settings, &folders, recorder, &found);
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
              host.row_placed(row, result);
            });
  host.progress_end();
}

namespace {

// Passes everything to the host; asks for the stop once the journal broke.
class JournaledHost : public SortingHost {
 public:
  JournaledHost(SortingHost& host, const RunJournal& journal) : host_(host), journal_(journal) {}
  std::size_t row_count() const override { return host_.row_count(); }
  std::string row_path(std::size_t row) const override { return host_.row_path(row); }
  void set_row_status(std::size_t row, const std::string& s) override {
    host_.set_row_status(row, s);
  }
  void progress_start(std::size_t maximum) override { host_.progress_start(maximum); }
  void progress_set(std::size_t position) override { host_.progress_set(position); }
  void progress_end() override { host_.progress_end(); }
  void process_events() override { host_.process_events(); }
  void row_placed(std::size_t row, const PlaceResult& r) override { host_.row_placed(row, r); }
  bool stop_requested() const override { return journal_.broken() || host_.stop_requested(); }

 private:
  SortingHost& host_;
  const RunJournal& journal_;
};

}  // namespace

void RunSortingJournaled(SortingHost& host, Tmusicinfo& music_info, const std::string& destination,
                         const SettingsValues& settings, RunJournal* journal) {
  if (!journal) return RunSorting(host, music_info, destination, settings);
  JournaledHost journaled(host, *journal);
  RunSorting(journaled, music_info, destination, settings, journal);
  journal->finish();
}

SortingPlan PlanSorting(SortingHost& host, Tmusicinfo& music_info, const std::string& destination,
                        const SettingsValues& settings) {
  SortingPlan plan;
  plan.destination = with_trailing_separator(destination);
  plan.name_case = folder_name_case(plan.destination);
  Destination found(destination);
  plan.file_system = found.file_system();
  walk_rows(host, music_info,
            [&](std::size_t, const std::string& path, const PlacementValues& v, const char* status,
                RowReader&) {
              PlacementPlan p = PlanPlacement(path, destination, v, settings, found.names());
              plan.windows_names = plan.windows_names || p.windows_names;
              RowPlan row;
              row.folders = examine_levels(p, found, settings.MatchExisting, plan.name_case);
              row.target_path = p.target_path;
              row.below_destination = p.destination.size();
              row.status = status;
              row.name_shortened = p.shortened;
              row.fallbacks = p.fallbacks;
              row.windows_changes = std::move(p.windows_changes);
              check_on_disk(path, p, row);
              plan.rows.push_back(std::move(row));
            });
  // A million rows take seconds: the host handles its events meanwhile.
  find_clashes(plan, [&] { host.process_events(); });
  host.progress_end();
  return plan;
}

}  // namespace kestrune
