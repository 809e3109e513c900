// The run reads the next files on a second thread while it places one. What
// the host sees must be what a run reading each file at its turn gives: the
// values of each row's own file, in list order, read after every earlier
// placement of the run, and nothing beyond a stop.

#include "sorting/read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "sorting/sorting_run.h"
#include "support/list_host.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

namespace fs = std::filesystem;

// Every sample in the repository, copied `rounds` times to dir/in under a
// name of its row.
std::vector<std::string> copy_samples(const test::TempDir& dir, int rounds = 1) {
  std::vector<std::string> paths;
  test::make_dirs(dir / "in");
  std::vector<fs::path> samples;
  for (const auto& entry : fs::recursive_directory_iterator(test::source_path("samples"))) {
    if (entry.is_regular_file()) samples.push_back(entry.path());
  }
  std::sort(samples.begin(), samples.end());
  for (int round = 0; round < rounds; ++round) {
    for (const auto& s : samples) {
      const std::string path =
          dir / ("in/" + std::to_string(paths.size()) + "-" + s.filename().string());
      fs::copy_file(s, path);
      paths.push_back(path);
    }
  }
  return paths;
}

class StoppingHost : public test::ListHost {
 public:
  StoppingHost(std::vector<std::string> paths, std::size_t stop_after)
      : ListHost(std::move(paths)), stop_after_(stop_after) {}
  void process_events() override { ++rows_done_; }
  bool stop_requested() const override { return rows_done_ >= stop_after_; }

 private:
  std::size_t stop_after_, rows_done_ = 0;
};

TEST(ReadAhead, EachRowGetsItsOwnFilesValuesInOrderAndNothingAfterAStop) {
  test::TempDir dir;
  test::make_dirs(dir / "dest");
  const std::vector<std::string> paths = copy_samples(dir, 2);
  ASSERT_GT(paths.size(), 3 * RowReader::kDepth);

  // What each file reads as, one at a time, before the run.
  std::vector<std::string> expected_targets, expected_status;
  SettingsValues settings;
  settings.CopyFiles = false;
  settings.FolderIndex = 0;
  settings.SubFolderIndex = 0;
  for (const auto& path : paths) {
    Tmusicinfo own;
    const PlacementValues v = read_clean_values(own, path);
    const bool tagged =
        !v.Artist.empty() || !v.Album.empty() || !v.Genre.empty() || !v.Year.empty();
    expected_status.push_back(tagged ? kStatusTagOk : kStatusNoTag);
    expected_targets.push_back(plan_placement(path, dir / "dest/", v, settings).target_path);
  }

  // Stop is asked for while the events of row stop_after - 1 are processed,
  // when the rows after it have been read ahead already.
  const std::size_t stop_after = paths.size() - RowReader::kDepth / 2;
  StoppingHost stopping(paths, stop_after);
  Tmusicinfo info;
  run_sorting(stopping, info, dir / "dest/", settings);

  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i < stop_after) {
      EXPECT_EQ(stopping.status[i], expected_status[i]) << paths[i];
      EXPECT_EQ(stopping.results[i].target_path, expected_targets[i]) << paths[i];
      EXPECT_EQ(stopping.results[i].outcome, PlaceOutcome::Placed) << paths[i];
      EXPECT_FALSE(test::exists(paths[i])) << paths[i];
    } else {
      // Read ahead, perhaps, but neither marked nor moved.
      EXPECT_EQ(stopping.status[i], "") << paths[i];
      EXPECT_TRUE(test::exists(paths[i])) << paths[i];
    }
  }
}

// However many readers share the reading, each row gets the values of its own
// file, in list order: files read quickly and slowly (big cover art), a
// missing file, and a list of one (read on the calling thread).
TEST(ReadAhead, AnyNumberOfReadersHandsBackEachRowsOwnValuesInOrder) {
  test::TempDir dir;
  std::vector<std::string> paths = copy_samples(dir, 3);
  paths.insert(paths.begin() + 5, dir / "in/missing.mp3");
  std::vector<PlacementValues> expected;
  for (const auto& path : paths) {
    Tmusicinfo own;
    expected.push_back(read_clean_values(own, path));
  }
  const auto same = [](const PlacementValues& a, const PlacementValues& b) {
    return a.Artist == b.Artist && a.Album == b.Album && a.Genre == b.Genre && a.Year == b.Year &&
           a.Title == b.Title && a.Track == b.Track && a.Comment == b.Comment &&
           a.Bitrate == b.Bitrate;
  };
  for (const std::size_t readers : {1, 2, 3, 4, 7, 16}) {
    SCOPED_TRACE(std::to_string(readers) + " readers");
    test::ListHost host(paths);
    Tmusicinfo info;
    // All reading at once, as while the files come from the disk.
    RowReader reader(host, info, paths.size(), readers, readers);
    for (std::size_t row = 0; row < paths.size(); ++row) {
      const RowReader::Row got = reader.next(row);
      EXPECT_EQ(got.path, paths[row]);
      EXPECT_TRUE(same(got.values, expected[row])) << paths[row];
    }
  }
  test::ListHost one({paths[0]});
  Tmusicinfo info;
  RowReader reader(one, info, 1);
  EXPECT_TRUE(same(reader.next(0).values, expected[0]));
}

// "The same file" is the file a path names (device and inode), not the path's
// text: another spelling of a moved file reads as gone, as it does at its turn.
TEST(ReadAhead, ValuesOfAFileAnEarlierRowMovedOrFilledAreReadAgainUnderAnySpelling) {
  test::TempDir dir;
  test::make_dirs(dir / "dest");
  const std::vector<std::string> samples = copy_samples(dir);
  const auto named = [&](const std::string& end) {
    return *std::find_if(samples.begin(), samples.end(), [&](const std::string& p) {
      return p.size() >= end.size() && p.compare(p.size() - end.size(), end.size(), end) == 0;
    });
  };
  const std::string tagged = named("cbr128_id3v23_utf16.mp3");
  Tmusicinfo probe;
  const PlacementValues v = read_clean_values(probe, tagged);
  ASSERT_FALSE(v.Artist.empty()) << tagged;
  SettingsValues settings;
  settings.CopyFiles = false;
  const std::string target = plan_placement(tagged, dir / "dest/", v, settings).target_path;

  // The tagged file listed again later, as written and in other spellings,
  // and the place it is moved to listed before it arrives there, also in
  // another spelling: all lie within the rows read ahead.
  const std::string folder(folder_of(tagged)), name(file_name_of(tagged));
  const std::string target_folder(folder_of(target)), target_name(file_name_of(target));
  const std::vector<std::string> rows = {tagged,
                                         named("halvard_nystrom-fjellet.ogg"),
                                         tagged,
                                         folder + "./" + name,
                                         folder + "/" + name,
                                         target,
                                         target_folder + "./" + target_name,
                                         named("the_quays-harbour_lights.wma")};
  test::ListHost host(rows);
  Tmusicinfo info;
  run_sorting(host, info, dir / "dest/", settings);

  EXPECT_EQ(host.status[0], kStatusTagOk);
  EXPECT_EQ(host.results[0].outcome, PlaceOutcome::Placed);
  for (const std::size_t row : {2, 3, 4}) {
    SCOPED_TRACE(rows[row]);
    // Gone from its place: read as nothing, like any missing file.
    EXPECT_EQ(host.status[row], kStatusNoTag);
    EXPECT_EQ(host.results[row].outcome, PlaceOutcome::Failed);
    EXPECT_EQ(host.results[row].problem, PlaceProblem::SourceUnreadable);
  }
  for (const std::size_t row : {5, 6}) {
    SCOPED_TRACE(rows[row]);
    // Missing when the list was made, there by its turn: read with its tags,
    // so it is planned onto itself and stays.
    EXPECT_EQ(host.status[row], kStatusTagOk);
    EXPECT_EQ(host.results[row].outcome, PlaceOutcome::TargetExists);
    EXPECT_EQ(host.results[row].target_path, target);
  }
  EXPECT_TRUE(test::exists(target));
}

// The window's MoreFormats box acts at once, also during a run: rows asked
// for before it was switched are read as the setting is at their turn.
TEST(ReadAhead, MoreFormatsSwitchedDuringTheRunAppliesToTheRowsAfter) {
  for (const bool on_at_start : {false, true}) {
    SCOPED_TRACE(on_at_start ? "switched off" : "switched on");
    test::TempDir dir;
    test::make_dirs(dir / "dest");
    const std::vector<std::string> samples = copy_samples(dir);
    std::vector<std::string> rows;
    for (const auto& p : samples) {
      if (p.ends_with(".mp3") && rows.empty()) rows.push_back(p);
    }
    for (const auto& p : samples) {
      if (p.ends_with("aurelie_fontaine-les_quais.flac") ||
          p.ends_with("jonas_ekdahl-morning_ferry.m4a"))
        rows.push_back(p);
    }
    ASSERT_EQ(rows.size(), 3u);
    test::ListHost host(rows);
    Tmusicinfo info;
    info.MoreFormats = on_at_start;
    int events = 0;
    host.on_events = [&] {
      if (++events == 1) info.MoreFormats = !on_at_start;
    };
    SettingsValues settings;
    run_sorting(host, info, dir / "dest/", settings);
    const char* expected = on_at_start ? kStatusNoTag : kStatusTagOk;
    EXPECT_EQ(host.status[1], expected) << rows[1];
    EXPECT_EQ(host.status[2], expected) << rows[2];
  }
}

}  // namespace
}  // namespace kestrune
