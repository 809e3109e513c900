// One sorting run as kestrune-cli sort makes it (the sources scanned, every
// file read and placed), with its journal or without: compare.sh times the
// two side by side to show what the journal costs a copy and a move run.

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "musicinfo/music_info.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "sorting/journal.h"
#include "sorting/sorting_run.h"
#include "sorting/source_collection.h"

namespace {

// Stands in for the program's side of a sorting run. The rows are a list fixed at construction,
// status and progress calls do nothing, and only failed placements are counted, which main turns
// into the exit code.
class Host : public kestrune::SortingHost {
 public:
  explicit Host(std::vector<std::string> paths) : paths_(std::move(paths)) {}
  std::size_t row_count() const override { return paths_.size(); }
  std::string row_path(std::size_t row) const override { return paths_[row]; }
  void set_row_status(std::size_t, const std::string&) override {}
  void progress_start(std::size_t) override {}
  void progress_set(std::size_t) override {}
  void progress_end() override {}
  void row_placed(std::size_t, const kestrune::PlaceResult& r) override {
    // The comparison adds 1 for a failed row and 0 for every other outcome.
    failed_ += r.outcome == kestrune::PlaceOutcome::Failed;
  }
  std::size_t failed() const { return failed_; }

 private:
  std::vector<std::string> paths_;
  std::size_t failed_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrune;
  // The count is tested first: with any other argc the strcmp calls are not reached, so a missing
  // argument is never read.
  if (argc != 5 || (std::strcmp(argv[1], "copy") != 0 && std::strcmp(argv[1], "move") != 0) ||
      (std::strcmp(argv[2], "journaled") != 0 && std::strcmp(argv[2], "plain") != 0)) {
    std::fprintf(stderr, "usage: journal_bench copy|move journaled|plain DEST SOURCE\n");
    return 2;
  }
  SettingsValues settings;
  settings.CopyFiles = std::strcmp(argv[1], "copy") == 0;
  const std::string dest = argv[3], source = argv[4];
  std::vector<std::string> paths;
  // The list is complete before the run starts, so files moved later cannot change it. A source
  // that is not a directory, even a path that does not exist, becomes a single row.
  if (is_directory(source)) {
    ScanFolder(scan_mask_for(source), paths);
  } else {
    paths.push_back(source);
  }
  Host host(std::move(paths));
  Tmusicinfo info;
  if (std::strcmp(argv[2], "journaled") == 0) {
    const std::string given = is_directory(source) ? with_trailing_separator(source) : source;
    RunJournal journal(default_runs_folder(), dest, settings, source_folders({given}));
    run_sorting_journaled(host, info, dest, settings, &journal);
    // A broken journal gives the same exit code as a failed row; 2 is kept for wrong arguments.
    if (journal.broken()) return 1;
  } else {
    run_sorting(host, info, dest, settings);
  }
  return host.failed() > 0 ? 1 : 0;
}
