/*
 * Checks how music files are collected from a folder tree, and what a sorting run or plan over
 * such a list does and in which order. The scan tests build small trees in a temporary folder,
 * scan them through a mask and compare the listed paths. The run and plan tests give hand-made
 * lists to a host that logs its callbacks as text, so one comparison covers both content and
 * order. That host can also run a hook while events are processed, which lets a test change
 * settings in the middle of a run.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sorting/sorting_run.h"
#include "sorting/source_collection.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

TEST(ScanFolder, ListsMusicFilesDepthFirstAndSkipsDotFoldersAndLinkLoops) {
  test::TempDir dir;
  const std::string root = dir / "music";
  test::make_dirs(root + "/sub/deeper");
  test::make_dirs(root + "/.archive");
  // Each name tests one rule: extensions match in any letter case, must come last in the name, and
  // a leading dot excludes a folder but not a file.
  for (const char* f : {"song.Mp3", "b.ogg", "c.WMA", "d.wav", "e.mp3.txt", "noext", ".hidden.mp3",
                        "sub/x.mp3", "sub/deeper/y.OGG", ".archive/z.mp3"}) {
    test::write_file(root + "/" + f, "");
  }
  // The first link leads back to the root, so a scan that followed it would list the same files
  // again. A link to a file is listed under its own name, while the FIFO is left out although its
  // extension fits.
  ASSERT_EQ(::symlink(root.c_str(), (root + "/sub/loop").c_str()), 0);
  ASSERT_EQ(::symlink((root + "/b.ogg").c_str(), (root + "/link.ogg").c_str()), 0);
  ASSERT_EQ(::mkfifo((root + "/fifo.mp3").c_str(), 0600), 0);

  std::vector<std::string> list;
  ScanFolder(scan_mask_for(root), list);
  // Files of a folder come before its subfolders; within a folder the file
  // system's order holds, so compare the groups as sets.
  ASSERT_EQ(list.size(), 7u);
  // Five of the seven entries lie in the root: four of the written files and link.ogg. The last
  // two come from sub and then sub/deeper, one file each, so their positions are fixed.
  std::vector<std::string> top(list.begin(), list.begin() + 5);
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{root + "/.hidden.mp3", root + "/b.ogg", root + "/c.WMA",
                                           root + "/link.ogg", root + "/song.Mp3"}));
  EXPECT_EQ(list[5], root + "/sub/x.mp3");
  EXPECT_EQ(list[6], root + "/sub/deeper/y.OGG");

  // Adding the same folder again lists everything twice; the mask path may
  // already end in a separator.
  ScanFolder(scan_mask_for(root + "/"), list);
  // The scan appends to the list without clearing it or dropping duplicates: 7 + 7 = 14. A doubled
  // separator in the paths would not show here, as only the count is compared.
  EXPECT_EQ(list.size(), 14u);
}

TEST(ScanFolder, MoreFormatsAlsoListsFlacOpusAndM4aInAnyLetterCase) {
  test::TempDir dir;
  const std::string root = dir / "music";
  test::make_dirs(root + "/sub");
  for (const char* f :
       {"a.mp3", "b.FLAC", "c.Opus", "d.m4a", "e.m4b", "f.flac.txt", "glac", "sub/h.M4A"}) {
    test::write_file(root + "/" + f, "");
  }
  // The same tree is scanned with and without the third argument, so the difference between the
  // lists comes from that flag alone.
  std::vector<std::string> off, on;
  ScanFolder(scan_mask_for(root), off);
  EXPECT_EQ(off, std::vector<std::string>{root + "/a.mp3"});
  ScanFolder(scan_mask_for(root), on, true);
  ASSERT_EQ(on.size(), 5u);
  std::vector<std::string> top(on.begin(), on.begin() + 4);
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{root + "/a.mp3", root + "/b.FLAC", root + "/c.Opus",
                                           root + "/d.m4a"}));
  EXPECT_EQ(on[4], root + "/sub/h.M4A");
}

TEST(ScanFolder, UnreadableOrMissingFoldersAddNothing) {
  test::TempDir dir;
  std::vector<std::string> list;
  ScanFolder(scan_mask_for(dir / "missing"), list);
  EXPECT_TRUE(list.empty());
  test::make_dirs(dir / "empty");
  test::write_file(dir / "empty/readme.txt", "");
  ScanFolder(scan_mask_for(dir / "empty"), list);
  EXPECT_TRUE(list.empty());
}

TEST(ScanFolder, AsksAlongTheWayWhetherItGoesOnAndEndsWhereTold) {
  test::TempDir dir;
  const std::string root = dir / "music";
  test::make_dirs(root + "/sub");
  // The folder must be this large for a question to fall among its own files; with few files the
  // first one would come only after them.
  for (int i = 0; i < 5000; ++i) test::write_file(root + "/" + std::to_string(i) + ".mp3", "");
  test::write_file(root + "/sub/last.mp3", "");
  std::vector<std::string> plain;
  ASSERT_TRUE(ScanFolder(scan_mask_for(root), plain));
  ASSERT_EQ(plain.size(), 5001u);

  // Asked within the large folder, after its files, and after the
  // subfolder's: told to stop at the n-th question, the scan ends there.
  struct Case {
    int stop_at;  // 0: never
    bool whole;
    std::size_t listed_at_most, listed_at_least;
  };
  // An uninterrupted scan asks three times. Stopping at the first leaves at most 4095 files, at
  // the second the root's 5000, at the third all 5001. That last case still returns false: the
  // result tells whether the scan was stopped, not whether files are absent from the list.
  for (const Case c : {Case{0, true, 5001, 5001}, Case{1, false, 4095, 0},
                       Case{2, false, 5000, 5000}, Case{3, false, 5001, 5001}}) {
    SCOPED_TRACE(c.stop_at);
    std::vector<std::string> list;
    int asked = 0;
    // The count is raised before the comparison, so it starts at 1 and a stop_at of 0 never
    // matches.
    const bool whole =
        ScanFolder(scan_mask_for(root), list, false, [&] { return ++asked != c.stop_at; });
    EXPECT_EQ(whole, c.whole);
    // Equality also shows that no further question follows the one answered with a stop.
    EXPECT_EQ(asked, c.stop_at == 0 ? 3 : c.stop_at);
    EXPECT_LE(list.size(), c.listed_at_most);
    EXPECT_GE(list.size(), c.listed_at_least);
    // A stopped scan must give a prefix of the full list. This relies on the unchanged folder
    // being read in the same order both times.
    EXPECT_TRUE(std::equal(list.begin(), list.end(), plain.begin()));
  }
}

// A host over a vector of paths that records what the run does, in order.
class RecordingHost : public SortingHost {
 public:
  // The parameter hides the member and has been moved from, so the sizes are taken through
  // this->paths. That works because paths is declared before status and results, and members are
  // initialised in declaration order.
  explicit RecordingHost(std::vector<std::string> paths)
      : paths(std::move(paths)), status(this->paths.size()), results(this->paths.size()) {}
  std::size_t row_count() const override { return paths.size(); }
  std::string row_path(std::size_t row) const override { return paths[row]; }
  void set_row_status(std::size_t row, const std::string& s) override {
    status[row] = s;
    events.push_back("status " + std::to_string(row) + " " + s);
  }
  void progress_start(std::size_t max) override {
    events.push_back("start " + std::to_string(max));
  }
  void progress_set(std::size_t pos) override { events.push_back("pos " + std::to_string(pos)); }
  void progress_end() override { events.push_back("end"); }
  void process_events() override {
    events.push_back("events");
    // The hook runs after the event is logged and may be left unset, since calling an empty
    // std::function would throw.
    if (on_events) on_events();
  }
  void row_placed(std::size_t row, const PlaceResult& r) override {
    results[row] = r;
    events.push_back("placed " + std::to_string(row));
  }

  std::vector<std::string> paths, status;
  std::vector<PlaceResult> results;
  std::vector<std::string> events;
  std::function<void()> on_events;
};

TEST(RunSorting, UntaggedFilesGoToTheFallbackFoldersInStep) {
  test::TempDir dir;
  test::make_dirs(dir / "dest");
  test::write_file(dir / "a.mp3", "a");
  test::write_file(dir / "b.flac", "b");
  RecordingHost host({dir / "a.mp3", dir / "b.flac"});
  Tmusicinfo info;
  SettingsValues settings;
  run_sorting(host, info, dir / "dest/", settings);

  EXPECT_EQ(host.status, (std::vector<std::string>{"No Tag", "No Tag"}));
  // In each row the status and position come first, then the events, and only then the placement.
  // The position is the row number plus one, so it reaches the maximum of 2 on the last row.
  EXPECT_EQ(host.events,
            (std::vector<std::string>{"start 2", "status 0 No Tag", "pos 1", "events", "placed 0",
                                      "status 1 No Tag", "pos 2", "events", "placed 1", "end"}));
  EXPECT_EQ(test::list_tree(dir / "dest"),
            (std::vector<std::string>{"-no artist-/a.mp3", "-no artist-/b.flac"}));
  EXPECT_EQ(host.results[0].outcome, PlaceOutcome::Placed);
}

TEST(RunSorting, EmptyListShowsAndHidesProgressOnly) {
  RecordingHost host({});
  Tmusicinfo info;
  // With no rows the destination does not matter, so a path that does not exist serves here.
  run_sorting(host, info, "/nonexistent/", SettingsValues{});
  EXPECT_EQ(host.events, (std::vector<std::string>{"start 0", "end"}));
}

TEST(RunSorting, SameFileTwiceAndSettingsChangedDuringTheRun) {
  test::TempDir dir;
  test::make_dirs(dir / "dest");
  test::write_file(dir / "a.mp3", "a");
  RecordingHost host({dir / "a.mp3", dir / "a.mp3", dir / "a.mp3"});
  Tmusicinfo info;
  SettingsValues settings;
  int calls = 0;
  // After the second row is read, the user switches to moving.
  host.on_events = [&] {
    // The second call comes before row 1 is placed. Row 0 has therefore been copied, while rows 1
    // and 2 are moves whose target is already taken by that copy.
    if (++calls == 2) settings.CopyFiles = false;
  };
  run_sorting(host, info, dir / "dest/", settings);
  EXPECT_EQ(host.results[0].outcome, PlaceOutcome::Placed);
  EXPECT_EQ(host.results[1].outcome, PlaceOutcome::TargetExists);  // move onto the copy
  EXPECT_EQ(host.results[2].outcome, PlaceOutcome::TargetExists);
  // A move refused because its target exists must leave the source in place.
  EXPECT_TRUE(test::exists(dir / "a.mp3"));
}

TEST(PlanSorting, WalksLikeTheRunAndTouchesNothing) {
  test::TempDir dir;
  test::make_dirs(dir / "dest");
  test::write_file(dir / "a.mp3", "a");
  RecordingHost host({dir / "a.mp3"});
  Tmusicinfo info;
  SettingsValues settings;
  // Moving is chosen because a plan that really acted would then remove the source, which the last
  // check would notice.
  settings.CopyFiles = false;
  const SortingPlan plan = plan_sorting(host, info, dir / "dest/", settings);
  // Status word, progress and events as in a run; no placement is reported.
  EXPECT_EQ(host.events,
            (std::vector<std::string>{"start 1", "status 0 No Tag", "pos 1", "events", "end"}));
  ASSERT_EQ(plan.rows.size(), 1u);
  EXPECT_EQ(plan.rows[0].target_path, dir / "dest/-no artist-/a.mp3");
  EXPECT_TRUE(plan.rows[0].will_place);
  EXPECT_TRUE(test::list_tree(dir / "dest").empty());
  EXPECT_TRUE(test::exists(dir / "a.mp3"));
}

TEST(DestinationProblem, RefusesEmptyMissingAndNonFolderDestinations) {
  test::TempDir dir;
  test::write_file(dir / "file", "");
  EXPECT_TRUE(destination_problem(""));
  EXPECT_TRUE(destination_problem(dir / "missing/"));
  EXPECT_TRUE(destination_problem(dir / "file"));
  // A true result means there is a problem, so this existing folder, given with a trailing
  // separator, is the one accepted case.
  EXPECT_FALSE(destination_problem(dir.path() + "/"));
}

}  // namespace
}  // namespace kestrune
