#pragma once
// A sorting-run host over a list of paths, for tests: keeps each row's status
// word and placement outcome and what became of each source folder, and can
// act between rows (where the window processes its events).

#include <functional>
#include <string>
#include <vector>

#include "sorting/sorting_run.h"

namespace kestrune::test {

class ListHost : public SortingHost {
 public:
  explicit ListHost(std::vector<std::string> paths)
      : paths(std::move(paths)), status(this->paths.size()), results(this->paths.size()) {}
  std::size_t row_count() const override { return paths.size(); }
  std::string row_path(std::size_t row) const override { return paths[row]; }
  void set_row_status(std::size_t row, const std::string& s) override { status[row] = s; }
  void progress_start(std::size_t) override {}
  void progress_set(std::size_t) override {}
  void progress_end() override {}
  void process_events() override {
    if (on_events) on_events();
  }
  void row_placed(std::size_t row, const PlaceResult& r) override { results[row] = r; }
  std::string row_root(std::size_t row) const override {
    return row < roots.size() ? roots[row] : std::string();
  }
  void folder_done(const FolderAfter& f) override { folders.push_back(f); }

  std::vector<std::string> paths, status;
  std::vector<PlaceResult> results;
  std::function<void()> on_events;
  std::vector<std::string> roots;    // the folder each row was found in; none when shorter
  std::vector<FolderAfter> folders;  // what the run said of each source folder
};

}  // namespace kestrune::test
