// Journals of runs and undoing them: copy and move runs taken back on one
// file system and across two, files changed, deleted or replaced after the
// run, links, transfers cut off half way, a journal that stops being
// writable, and undoing an undo.

#include "sorting/undo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "sorting/journal.h"
#include "support/list_host.h"
#include "support/mount.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

using test::ListHost;

// Untagged files below root/in, each with its own bytes; they go to
// dest/-no artist-/.
std::map<std::string, std::string> make_sources(const std::string& root, int count) {
  std::map<std::string, std::string> files;
  for (int i = 0; i < count; ++i) {
    const std::string folder = root + "/in/cd" + std::to_string(i % 2);
    test::make_dirs(folder);
    const std::string path = folder + "/track" + std::to_string(i) + ".mp3";
    const std::string bytes = "bytes of track " + std::to_string(i) + std::string(3000 + i, 'x');
    test::write_file(path, bytes);
    files[path] = bytes;
  }
  test::make_dirs(root + "/dest");
  return files;
}

std::vector<std::string> keys(const std::map<std::string, std::string>& files) {
  std::vector<std::string> out;
  for (const auto& [path, bytes] : files) out.push_back(path);
  return out;
}

std::string target_of(const std::string& root, const std::string& source) {
  return root + "/dest/-no artist-/" + source.substr(source.rfind('/') + 1);
}

// A journaled run of the paths; returns the host with each row's outcome.
ListHost journaled_run(const std::string& root, const std::vector<std::string>& paths, bool move,
                       const std::string& runs) {
  ListHost host(paths);
  Tmusicinfo info;
  SettingsValues settings;
  settings.CopyFiles = !move;
  RunJournal journal(runs, root + "/dest", settings, source_folders(paths));
  run_sorting_journaled(host, info, root + "/dest", settings, &journal);
  EXPECT_FALSE(journal.broken()) << journal.error();
  return host;
}

// The journal plain undo would take back.
std::string latest(const std::string& runs) {
  const auto run = latest_undoable(runs);
  if (!run) throw JournalError("no run to undo in " + runs);
  return run->path;
}

struct Way {
  bool move;
  bool other_file_system;
};

class UndoBothWays : public testing::TestWithParam<Way> {};

TEST_P(UndoBothWays, EveryFileGoesBackTwiceIsHarmlessAndTheUndoCanBeUndone) {
  const Way way = GetParam();
  test::TempDir dir;
  const std::string runs = dir / "state/runs";
  const auto files = make_sources(dir.path(), 6);
  test::Mount other;
  if (way.other_file_system) {
    other = test::Mount::tmpfs(dir / "dest", "size=4m");
    if (!other.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  }
  const ListHost host = journaled_run(dir.path(), keys(files), way.move, runs);
  for (const auto& r : host.results) ASSERT_EQ(r.outcome, PlaceOutcome::Placed) << r.message;

  // The journal: a header, then an intent and a done line per file, with the
  // placed file's own inode.
  const Journal journal = read_journal(latest(runs));
  EXPECT_EQ(journal.header.mode, way.move ? "move" : "copy");
  EXPECT_EQ(journal.header.destination, dir / "dest");
  ASSERT_EQ(journal.entries.size(), files.size());
  for (const JournalEntry& e : journal.entries) {
    EXPECT_EQ(e.state, JournalEntry::State::Done);
    struct stat st {};
    ASSERT_EQ(::lstat(e.target.c_str(), &st), 0) << e.target;
    EXPECT_EQ(e.placed.inode, static_cast<std::uint64_t>(st.st_ino));
    EXPECT_EQ(e.placed.size, files.at(e.source).size());
  }
  EXPECT_EQ(journal.folders, std::vector<std::string>{dir / "dest/-no artist-"});
  EXPECT_TRUE(journal.ended);

  const auto preview = undo_run(journal.path, runs, /*dry_run=*/true);
  EXPECT_EQ(
      preview.count(way.move ? UndoAction::MoveBack : UndoAction::RemoveCopy, UndoOutcome::Undone),
      files.size());
  EXPECT_TRUE(test::exists(target_of(dir.path(), keys(files)[0]))) << "a dry run changed the disk";

  const UndoReport undone = undo_run(journal.path, runs, /*dry_run=*/false);
  EXPECT_EQ(undone.count(UndoOutcome::Undone), files.size());
  for (const auto& [path, bytes] : files) EXPECT_EQ(test::read_file(path), bytes) << path;
  EXPECT_TRUE(test::list_tree(dir / "dest").empty());
  EXPECT_FALSE(test::exists(dir / "dest/-no artist-")) << "the folder the run made stays";
  EXPECT_EQ(undone.folders_removed, 1u);
  EXPECT_FALSE(latest_undoable(runs)) << "the run still counts as not undone";

  // Undone once more, nothing is left to do and nothing changes.
  const UndoReport again = undo_run(journal.path, runs, /*dry_run=*/false);
  EXPECT_EQ(again.count(UndoOutcome::NothingToDo), files.size());
  EXPECT_TRUE(again.own_journal.empty()) << "an undo that changed nothing keeps a journal";
  for (const auto& [path, bytes] : files) EXPECT_EQ(test::read_file(path), bytes) << path;

  // Undoing the first undo places the files again, and the run counts as
  // not undone again.
  const UndoReport redo = undo_run(undone.own_journal, runs, /*dry_run=*/false);
  EXPECT_EQ(redo.count(UndoOutcome::Undone), files.size());
  for (const auto& [path, bytes] : files) {
    EXPECT_EQ(test::read_file(target_of(dir.path(), path)), bytes);
    EXPECT_EQ(test::exists(path), !way.move) << path;
  }
  const auto runs_now = list_runs(runs);
  ASSERT_EQ(runs_now.size(), 3u);
  EXPECT_EQ(runs_now[0].header.undoes, runs_now[1].name);  // the redo names the undo
  EXPECT_EQ(runs_now[1].undone_by, runs_now[0].name);
  EXPECT_TRUE(runs_now[2].undone_by.empty());
  ASSERT_TRUE(latest_undoable(runs));
  EXPECT_EQ(latest_undoable(runs)->path, journal.path);
}

INSTANTIATE_TEST_SUITE_P(Ways, UndoBothWays,
                         testing::Values(Way{false, false}, Way{true, false}, Way{false, true},
                                         Way{true, true}),
                         [](const testing::TestParamInfo<Way>& info) {
                           return std::string(info.param.move ? "Move" : "Copy") +
                                  (info.param.other_file_system ? "AcrossFileSystems"
                                                                : "OnOneFileSystem");
                         });

// The user picks another destination while a move runs: the rows placed
// after go there, the journal names it, and the undo brings every file back
// from both.
TEST(Undo, ADestinationChosenDuringTheRunTakesTheRowsAfterAndIsUndoneToo) {
  test::TempDir dir;
  const std::string runs = dir / "state/runs";
  const auto files = make_sources(dir.path(), 4);
  test::make_dirs(dir / "stick");
  struct ChoosingHost : ListHost {
    using ListHost::ListHost;
    std::string destination_now() const override { return chosen; }
    std::string chosen;
  } host(keys(files));
  int rows = 0;
  host.on_events = [&] {
    if (++rows == 3) host.chosen = dir / "stick";  // during the third row's events
  };
  Tmusicinfo info;
  SettingsValues settings;
  settings.CopyFiles = false;
  {
    RunJournal journal(runs, dir / "dest", settings, source_folders(host.paths));
    run_sorting_journaled(host, info, dir / "dest", settings, &journal);
    ASSERT_FALSE(journal.broken()) << journal.error();
  }
  for (std::size_t row = 0; row < host.paths.size(); ++row) {
    const std::string into = row < 2 ? dir / "dest/" : dir / "stick/";
    const PlaceResult& r = host.results[row];
    ASSERT_EQ(r.outcome, PlaceOutcome::Placed) << r.message;
    EXPECT_EQ(r.target_path, into + "-no artist-/" + std::string(file_name_of(host.paths[row])));
    EXPECT_EQ(r.below_destination, into.size());
    EXPECT_EQ(test::read_file(r.target_path), files.at(host.paths[row]));
  }
  const Journal journal = read_journal(latest(runs));
  EXPECT_EQ(journal.destinations.size(), 2u);
  for (const JournalEntry& e : journal.entries) EXPECT_EQ(e.state, JournalEntry::State::Done);

  const UndoReport undone = undo_run(journal.path, runs, /*dry_run=*/false);
  EXPECT_EQ(undone.count(UndoOutcome::Undone), files.size());
  for (const auto& [path, bytes] : files) EXPECT_EQ(test::read_file(path), bytes) << path;
  EXPECT_TRUE(test::list_tree(dir / "dest").empty());
  EXPECT_TRUE(test::list_tree(dir / "stick").empty());
}

// The user switches between moving and copying while the run goes: each row
// is transferred as the box says at its turn, the journal says when the mode
// changed (a copy in a move run is no damage then), and the undo takes back
// every kind.
TEST(Undo, SwitchingBetweenCopyAndMoveDuringTheRunIsJournalledAndUndone) {
  test::TempDir dir;
  const std::string runs = dir / "state/runs";
  const auto files = make_sources(dir.path(), 4);
  ListHost host(keys(files));
  SettingsValues settings;
  settings.CopyFiles = false;
  int rows = 0;
  host.on_events = [&] {
    ++rows;
    if (rows == 2) settings.CopyFiles = true;  // during the second row's events: it is copied
    if (rows == 3) settings.CopyFiles = false;
  };
  Tmusicinfo info;
  {
    RunJournal journal(runs, dir / "dest", settings, source_folders(host.paths));
    run_sorting_journaled(host, info, dir / "dest", settings, &journal);
    ASSERT_FALSE(journal.broken()) << journal.error();
  }
  for (std::size_t row = 0; row < host.paths.size(); ++row) {
    ASSERT_EQ(host.results[row].outcome, PlaceOutcome::Placed) << host.results[row].message;
    EXPECT_EQ(test::exists(host.paths[row]), row == 1) << row;
  }
  const Journal journal = read_journal(latest(runs));
  std::vector<EntryKind> kinds;
  for (const JournalEntry& e : journal.entries) kinds.push_back(e.kind);
  EXPECT_EQ(kinds, (std::vector<EntryKind>{EntryKind::Move, EntryKind::Copy, EntryKind::Move,
                                           EntryKind::Move}));

  const UndoReport undone = undo_run(journal.path, runs, /*dry_run=*/false);
  EXPECT_EQ(undone.count(UndoOutcome::Undone), files.size());
  for (const auto& [path, bytes] : files) EXPECT_EQ(test::read_file(path), bytes) << path;
  EXPECT_TRUE(test::list_tree(dir / "dest").empty());
}

TEST(Undo, FilesChangedDeletedOrInTheWayAfterTheRunAreKeptAndReported) {
  for (bool move : {true, false}) {
    test::TempDir dir;
    const std::string runs = dir / "runs";
    const auto files = make_sources(dir.path(), 4);
    const auto paths = keys(files);
    journaled_run(dir.path(), paths, move, runs);
    // After the run: the first target edited, the second deleted, the third's
    // source path taken by a new file; the fourth untouched. A file of the
    // user's joins the folder the run made.
    test::write_file(target_of(dir.path(), paths[0]), "edited by the user");
    std::remove(target_of(dir.path(), paths[1]).c_str());
    if (move) test::write_file(paths[2], "a new file where the source was");
    test::write_file(dir / "dest/-no artist-/mine.txt", "the user's");

    const UndoReport report = undo_run(latest(runs), runs, false);
    std::map<std::string, UndoItem> by_source;
    for (const auto& item : report.items) by_source[item.entry.source] = item;
    EXPECT_EQ(by_source[paths[0]].outcome, UndoOutcome::NotUndone);
    EXPECT_EQ(test::read_file(target_of(dir.path(), paths[0])), "edited by the user");
    EXPECT_EQ(by_source[paths[1]].outcome,
              move ? UndoOutcome::NotUndone : UndoOutcome::NothingToDo);
    if (move) {
      EXPECT_EQ(by_source[paths[2]].outcome, UndoOutcome::NotUndone);
      EXPECT_EQ(by_source[paths[2]].path, paths[2]);  // the place that is taken
      EXPECT_EQ(test::read_file(paths[2]), "a new file where the source was");
      EXPECT_EQ(test::read_file(target_of(dir.path(), paths[2])), files.at(paths[2]));
    } else {
      EXPECT_EQ(by_source[paths[2]].outcome, UndoOutcome::Undone);
    }
    EXPECT_EQ(by_source[paths[3]].outcome, UndoOutcome::Undone);
    EXPECT_EQ(test::read_file(paths[3]), files.at(paths[3]));
    EXPECT_FALSE(test::exists(target_of(dir.path(), paths[3])));
    EXPECT_EQ(test::read_file(dir / "dest/-no artist-/mine.txt"), "the user's");
  }
}

TEST(Undo, AMovedLinkComesBackAsTheSameLink) {
  test::TempDir dir;
  const std::string runs = dir / "runs";
  test::make_dirs(dir / "in");
  test::make_dirs(dir / "dest");
  test::write_file(dir / "in/real.mp3", "the music");
  ASSERT_EQ(::symlink("real.mp3", (dir / "in/link.mp3").c_str()), 0);
  const ListHost host = journaled_run(dir.path(), {dir / "in/link.mp3"}, /*move=*/true, runs);
  ASSERT_EQ(host.results[0].outcome, PlaceOutcome::Placed) << host.results[0].message;
  EXPECT_FALSE(test::exists(dir / "in/link.mp3"));
  EXPECT_EQ(read_journal(latest(runs)).entries[0].kind, EntryKind::MoveLink);

  const UndoReport report = undo_run(latest(runs), runs, false);
  EXPECT_EQ(report.count(UndoAction::Relink, UndoOutcome::Undone), 1u);
  char text[64] = {};
  ASSERT_GT(::readlink((dir / "in/link.mp3").c_str(), text, sizeof text - 1), 0);
  EXPECT_STREQ(text, "real.mp3");
  EXPECT_EQ(test::read_file(dir / "in/real.mp3"), "the music");
  EXPECT_TRUE(test::list_tree(dir / "dest").empty());

  // And undone in turn: the file placed as a copy again, the link gone.
  const UndoReport redo = undo_run(report.own_journal, runs, false);
  EXPECT_EQ(redo.count(UndoAction::MoveLinkAgain, UndoOutcome::Undone), 1u);
  EXPECT_EQ(test::read_file(dir / "dest/-no artist-/link.mp3"), "the music");
  struct stat st {};
  EXPECT_NE(::lstat((dir / "in/link.mp3").c_str(), &st), 0);
}

// Transfers with an intent line and no outcome, as a killed run leaves them:
// only what the journal's steps (or the inode a renamed file keeps) prove
// the run did is taken back. The same bytes at the target prove nothing: the
// same song may have been there before.
TEST(Undo, TransfersCutOffHalfWayAreResolvedFromProofOnly) {
  enum class Recorded { Intent, Copied, Linked };
  struct Case {
    const char* what;
    EntryKind kind;
    const char* source_bytes;  // nullptr: no file at the source
    const char* target_bytes;  // nullptr: no file at the target
    bool renamed;              // the target is the source renamed (same inode)
    Recorded recorded;         // the last step the journal holds (of the file at the target)
    UndoOutcome outcome;
    const char* source_after;
    const char* target_after;
  };
  const std::vector<Case> cases = {
      {"renamed, not recorded", EntryKind::Move, "one", nullptr, true, Recorded::Intent,
       UndoOutcome::Undone, "one", nullptr},
      {"copied across and linked, source not yet removed", EntryKind::Move, "two", "two", false,
       Recorded::Linked, UndoOutcome::Undone, "two", nullptr},
      {"copied across, the copy's inode recorded", EntryKind::Move, "two", "two", false,
       Recorded::Copied, UndoOutcome::Undone, "two", nullptr},
      {"the same bytes at the target, nothing recorded", EntryKind::Move, "same", "same", false,
       Recorded::Intent, UndoOutcome::NothingToDo, "same", "same"},
      {"another file at the target", EntryKind::Move, "three", "other", false, Recorded::Intent,
       UndoOutcome::NothingToDo, "three", "other"},
      {"not moved yet", EntryKind::Move, "four", nullptr, false, Recorded::Intent,
       UndoOutcome::NothingToDo, "four", nullptr},
      {"an unknown file at the target, source gone", EntryKind::Move, nullptr, "stranger", false,
       Recorded::Intent, UndoOutcome::NotUndone, nullptr, "stranger"},
      {"copy made and linked", EntryKind::Copy, "five", "five", false, Recorded::Linked,
       UndoOutcome::Undone, "five", nullptr},
      {"the same bytes at the target, no copy recorded", EntryKind::Copy, "five", "five", false,
       Recorded::Intent, UndoOutcome::NothingToDo, "five", "five"},
      {"copy linked, its original gone since", EntryKind::Copy, nullptr, "six", false,
       Recorded::Linked, UndoOutcome::NotUndone, nullptr, "six"},
      {"copy not made, a file was there", EntryKind::Copy, "seven", "older", false,
       Recorded::Intent, UndoOutcome::NothingToDo, "seven", "older"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string source = dir / "in/a.mp3", target = dir / "dest/a.mp3";
    test::make_dirs(dir / "in");
    test::make_dirs(dir / "dest");
    struct stat st {
    }, placed{};
    if (c.renamed) {
      test::write_file(source, c.source_bytes);
      ASSERT_EQ(::stat(source.c_str(), &st), 0);
      ASSERT_EQ(::rename(source.c_str(), target.c_str()), 0);
    } else {
      test::write_file(c.source_bytes ? source : dir / "gone",
                       c.source_bytes ? c.source_bytes : "x");
      ASSERT_EQ(::stat((c.source_bytes ? source : dir / "gone").c_str(), &st), 0);
      if (c.target_bytes) test::write_file(target, c.target_bytes);
    }
    ::lstat(target.c_str(), &placed);
    std::string path;
    {
      JournalWriter writer(dir / "runs", {{},
                                          c.kind == EntryKind::Copy ? "copy" : "move",
                                          dir / "dest",
                                          {dir / "in"},
                                          std::nullopt,
                                          {}});
      const auto n = writer.intent(c.kind, source, target, std::nullopt, FileStamp::of(st));
      ASSERT_TRUE(n);
      if (c.recorded == Recorded::Copied) writer.copied(*n, FileStamp::of(placed));
      if (c.recorded == Recorded::Linked) writer.linked(*n, FileStamp::of(placed));
      path = writer.path();
    }
    const Journal journal = read_journal(path);
    ASSERT_EQ(journal.entries.size(), 1u);
    EXPECT_EQ(journal.entries[0].state, JournalEntry::State::Intended);
    const UndoReport report = undo_run(path, dir / "runs", false);
    ASSERT_EQ(report.items.size(), 1u);
    EXPECT_EQ(report.items[0].outcome, c.outcome) << report.items[0].reason;
    EXPECT_EQ(test::exists(source), c.source_after != nullptr);
    if (c.source_after) {
      EXPECT_EQ(test::read_file(source), c.source_after);
    }
    EXPECT_EQ(test::exists(target), c.target_after != nullptr);
    if (c.target_after) {
      EXPECT_EQ(test::read_file(target), c.target_after);
    }
  }
}

// The journal on a file system that fills up during the run: the transfer
// whose line cannot be written does not happen, the run stops after that
// file, and every file that moved is in the journal, so the undo brings all
// of them back.
TEST(Undo, AJournalThatCannotBeWrittenStopsTheRunAndLeavesNoFileUnrecorded) {
  test::TempDir dir;
  const auto files = make_sources(dir.path(), 120);
  const auto paths = keys(files);
  test::Mount tiny = test::Mount::tmpfs(dir / "runs", "size=48k");
  if (!tiny.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  ListHost host(paths);
  Tmusicinfo info;
  SettingsValues settings;
  settings.CopyFiles = false;
  RunJournal journal(dir / "runs", dir / "dest", settings, source_folders(paths));
  run_sorting_journaled(host, info, dir / "dest", settings, &journal);
  ASSERT_TRUE(journal.broken()) << "48 KB should not hold the journal of 120 files";

  std::size_t placed = 0, processed = 0;
  for (const auto& r : host.results) {
    placed += r.outcome == PlaceOutcome::Placed;
    processed += !r.target_path.empty();
  }
  EXPECT_GT(placed, 0u);
  EXPECT_LT(processed, paths.size()) << "the run went on after the journal broke";
  const Journal written = read_journal(journal.path());
  std::size_t recorded = 0;
  for (const auto& e : written.entries) recorded += e.state != JournalEntry::State::Failed;
  EXPECT_GE(recorded, placed);

  // The undo writes its own journal elsewhere, the run's kept beside it.
  test::make_dirs(dir / "other-runs");
  const std::string kept = dir / ("other-runs/" + std::string(file_name_of(written.path)));
  test::write_file(kept, test::read_file(written.path));
  tiny.unmount();
  const UndoReport report = undo_run(kept, dir / "other-runs", false);
  EXPECT_EQ(report.count(UndoOutcome::Failed), 0u);
  for (const auto& [path, bytes] : files) EXPECT_EQ(test::read_file(path), bytes) << path;
  EXPECT_TRUE(test::list_tree(dir / "dest").empty());
}

TEST(Journal, AnUnwritableFolderStopsTheRunBeforeItsFirstTransfer) {
  test::TempDir dir;
  test::write_file(dir / "state", "a file where the state folder should be");
  SettingsValues settings;
  EXPECT_THROW(RunJournal(dir / "state/kestrune/runs", dir / "dest", settings, {}), JournalError);
}

TEST(Journal, OnlyTheNewestAreKeptAndPathsSurviveAsBytes) {
  test::TempDir dir;
  std::vector<std::string> made;
  // A name that is not UTF-8 (Latin-1 "é") must come back byte for byte.
  const std::string latin1 = dir / "in/caf\xE9.mp3";
  for (std::size_t i = 0; i < kJournalsKept + 2; ++i) {
    JournalWriter writer(dir / "runs", {{}, "copy", dir / "dest", {dir / "in"}, std::nullopt, {}});
    ASSERT_TRUE(writer.intent(EntryKind::Copy, latin1, dir / "dest/x.mp3", std::nullopt, {}));
    made.push_back(writer.path());
  }
  const auto runs = list_runs(dir / "runs");
  ASSERT_EQ(runs.size(), kJournalsKept);
  EXPECT_EQ(runs.front().path, made.back());
  EXPECT_EQ(runs.back().path, made[2]);
  EXPECT_FALSE(test::exists(made[0]));
  EXPECT_EQ(read_journal(made.back()).entries[0].source, latin1);
  EXPECT_EQ(runs.front().interrupted, 1u);
}

}  // namespace
}  // namespace kestrune
