// Undo as a user and a crash can turn it against the data: originals deleted
// or changed after a copy run, an undo while the run is still going, kills
// at every step of a run and of an undo (each followed by plain undo), two
// songs with the same target, a source saved anew during a move, what a
// killed run leaves half made, journals that were tampered with or
// damaged, and duplicates put aside (killed at every step, into a folder
// on another file system, onto a name already taken there). Kills are made deterministic by a child
// process that stops itself at a named step and is killed there.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/file_ops.h"
#include "platform/paths.h"
#include "sorting/journal.h"
#include "sorting/sorting_run.h"
#include "sorting/undo.h"
#include "support/audio_pairs.h"
#include "support/byte_builders.h"
#include "support/list_host.h"
#include "support/mount.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

namespace fs = std::filesystem;

// A child process running fn, stopped (SIGSTOP, by itself) the count-th time
// it reaches step: the moment a test acts at, or kills.
class Child {
 public:
  Child(const std::string& step, int count, const std::function<void()>& fn) {
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      int seen = 0;
      set_test_step_hook([&](std::string_view at) {
        if (at == step && ++seen == count) ::raise(SIGSTOP);
      });
      fn();
      std::_Exit(0);
    }
    int status = 0;
    ::waitpid(pid_, &status, WUNTRACED);
    stopped_ = WIFSTOPPED(status);
    if (!stopped_) pid_ = -1;  // ran to its end without reaching the step
  }
  ~Child() { kill(); }
  bool stopped() const { return stopped_; }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // Lets it go on to its end; its exit status.
  int resume() {
    ::kill(pid_, SIGCONT);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  bool stopped_ = false;
};

// How the transfers are made: the seams of the file operations that make a
// rename cross file systems, and that take away unnamed files and
// no-replace renames (as exFAT through FUSE does).
struct Way {
  const char* name;
  bool move;
  bool cross_device;
  bool placeholder;  // named temporary files, names reserved by placeholders
};
constexpr Way kWays[] = {
    {"copy", false, false, false},
    {"copy with placeholders", false, false, true},
    {"move", true, false, false},
    {"move across file systems", true, true, false},
    {"move across with placeholders", true, true, true},
    {"move with placeholders", true, false, true},
};

class Seams {
 public:
  explicit Seams(const Way& way) {
    force_cross_device_for_testing(way.cross_device);
    force_named_temporary_for_testing(way.placeholder);
    force_placeholder_for_testing(way.placeholder);
  }
  ~Seams() {
    force_cross_device_for_testing(false);
    force_named_temporary_for_testing(false);
    force_placeholder_for_testing(false);
  }
};

// Every file and folder below root but the state folder, with its bytes.
std::map<std::string, std::string> tree_below(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = e.path().string().substr(root.size() + 1);
    if (rel.rfind("state", 0) == 0) continue;
    out[rel] = e.is_directory() ? std::string("<folder>") : test::read_file(e.path().string());
  }
  return out;
}

// Writes a file below root (its folders made) and lists it.
void add_file(const std::string& root, const std::string& rel, const std::string& bytes,
              std::vector<std::string>& list) {
  test::make_dirs(std::string(folder_of(root + "/" + rel)));
  test::write_file(root + "/" + rel, bytes);
  list.push_back(root + "/" + rel);
}

// What plain undo does, as the command line does it.
UndoReport plain_undo(const std::string& runs) {
  const UndoChoice choice = latest_undoable(runs);
  if (!choice) return {};
  return undo_run(choice->path, runs, false);
}

// A small collection below root: two files of the same song (same bytes and
// tags, so the same target), another song, and a fourth whose target a file
// of the user's with the same bytes already holds.
struct Scene {
  std::string root, runs, dest;
  std::vector<std::string> list;

  explicit Scene(const std::string& r) : root(r), runs(r + "/state/runs"), dest(r + "/dest") {
    const std::string song = test::id3v2_tagged({{"TPE1", "Alpha"}}, std::string(5000, 'a'));
    add("in/a.mp3", song);
    add("in/b.mp3", test::id3v2_tagged({{"TPE1", "Beta"}}, std::string(7000, 'b')));
    add("in2/a.mp3", song);
    const std::string gamma = test::id3v2_tagged({{"TPE1", "Gamma"}}, std::string(3000, 'c'));
    add("in/c.mp3", gamma);
    test::make_dirs(dest + "/Gamma/-no year-");
    test::write_file(dest + "/Gamma/-no year-/c.mp3", gamma);  // the user's, from before
  }
  void add(const std::string& rel, const std::string& bytes) { add_file(root, rel, bytes, list); }

  std::map<std::string, std::string> snapshot() const { return tree_below(root); }

  void run(bool move) const {
    test::ListHost host(list);
    Tmusicinfo info;
    SettingsValues settings;
    settings.CopyFiles = !move;
    RunJournal journal(runs, dest, settings, source_folders(list));
    run_sorting_journaled(host, info, dest, settings, &journal);
  }

  UndoReport undo() const { return plain_undo(runs); }
};

// Two trees the same; the paths that differ are named (not their bytes).
#define EXPECT_SAME_TREE(a, b) EXPECT_PRED_FORMAT2(same_tree, a, b)
testing::AssertionResult same_tree(const char*, const char*,
                                   const std::map<std::string, std::string>& a,
                                   const std::map<std::string, std::string>& b) {
  std::string differ;
  for (const auto& [rel, bytes] : a) {
    const auto it = b.find(rel);
    if (it == b.end())
      differ += " -" + rel;
    else if (it->second != bytes)
      differ += " ~" + rel;
  }
  for (const auto& [rel, bytes] : b) {
    if (!a.count(rel)) differ += " +" + rel;
  }
  if (differ.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the trees differ:" << differ;
}

// No song may be lost at any moment: each one's bytes lie somewhere below
// root, and the user's own file is untouched.
void expect_nothing_lost(const Scene& scene, const std::map<std::string, std::string>& before,
                         const std::string& when) {
  const auto now = scene.snapshot();
  std::multiset<std::string> contents;
  for (const auto& [rel, bytes] : now) contents.insert(bytes);
  for (const auto& [rel, bytes] : before) {
    if (bytes == "<folder>") continue;
    EXPECT_TRUE(contents.count(bytes)) << when << ": lost " << rel;
  }
  EXPECT_EQ(now.at("dest/Gamma/-no year-/c.mp3"), before.at("dest/Gamma/-no year-/c.mp3")) << when;
}

// A run killed at each step it takes, in every way of transferring, then
// plain undo: nothing is lost in between, and the undo leaves every file and
// folder as it was before the run (the user's file included, though a file of
// the same bytes was headed for its name).
TEST(UndoUnderKills, ARunKilledAtEachStepIsUndoneToExactlyTheStateBefore) {
  const char* steps[] = {"folder",   "intent", "temporary", "copied",        "placeholder",
                         "reserved", "named",  "linked",    "source-removal"};
  int kills = 0;
  for (const Way& way : kWays) {
    for (const char* step : steps) {
      for (int count = 1; count <= 4; ++count) {
        SCOPED_TRACE(std::string(way.name) + ", killed at " + step + " " + std::to_string(count));
        test::TempDir dir(test::TempDir::Memory::Yes);
        const Scene scene(dir.path());
        const auto before = scene.snapshot();
        const Seams seams(way);
        Child child(step, count, [&] { scene.run(way.move); });
        if (!child.stopped()) continue;
        child.kill();
        ++kills;
        expect_nothing_lost(scene, before, "after the kill");
        const UndoReport report = scene.undo();
        EXPECT_EQ(report.count(UndoOutcome::Failed), 0u);
        EXPECT_TRUE(report.complete || report.own_journal.empty());
        EXPECT_SAME_TREE(scene.snapshot(), before);
        EXPECT_FALSE(latest_undoable(scene.runs)) << "the run still counts as not undone";
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
  EXPECT_GT(kills, 60) << "the kills should land at most steps of most ways";
}

// A whole run, then its undo killed at each step, then plain undo: the undo
// that stopped part way is finished, and every file is back as before.
TEST(UndoUnderKills, AnUndoKilledAtEachStepIsFinishedByPlainUndo) {
  const char* steps[] = {"intent",   "remove", "temporary", "copied",         "placeholder",
                         "reserved", "named",  "linked",    "source-removal", "folder"};
  int kills = 0;
  for (const Way& way : kWays) {
    for (const char* step : steps) {
      for (int count = 1; count <= 3; ++count) {
        SCOPED_TRACE(std::string(way.name) + ", undo killed at " + step + " " +
                     std::to_string(count));
        test::TempDir dir(test::TempDir::Memory::Yes);
        const Scene scene(dir.path());
        const auto before = scene.snapshot();
        const Seams seams(way);
        scene.run(way.move);
        Child child(step, count, [&] { scene.undo(); });
        if (!child.stopped()) continue;
        child.kill();
        ++kills;
        expect_nothing_lost(scene, before, "after the undo was killed");
        // The run counts as partly undone; plain undo takes up that undo.
        const auto listing = list_runs(scene.runs);
        ASSERT_EQ(listing.size(), 2u);
        EXPECT_FALSE(listing[1].partly_undone_by.empty());
        EXPECT_TRUE(listing[1].undone_by.empty());
        const UndoChoice choice = latest_undoable(scene.runs);
        ASSERT_TRUE(choice);
        EXPECT_TRUE(choice.resumes);
        const UndoReport report = scene.undo();
        EXPECT_TRUE(report.resumed);
        EXPECT_TRUE(report.complete);
        EXPECT_SAME_TREE(scene.snapshot(), before);
        EXPECT_EQ(list_runs(scene.runs)[1].undone_by, listing[0].name);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
  EXPECT_GT(kills, 25) << "the kills should land at most steps of most ways";
}

// The usual workflow: copy into the library, check it, then delete or
// replace originals; or edit a copy keeping its size and time. Undo keeps
// every copy whose original does not hold the same bytes, and says so in the
// dry run too.
TEST(UndoOfACopyRun, KeepsEveryCopyThatMayBeTheLastOne) {
  test::TempDir dir(test::TempDir::Memory::Yes);
  Scene scene(dir.path());
  scene.run(/*move=*/false);
  const std::string a = dir / "dest/Alpha/-no year-/a.mp3", b = dir / "dest/Beta/-no year-/b.mp3";
  const std::string song_a = test::read_file(a);
  // a's original deleted (its twin in in2 is another file), b's replaced by
  // another file; the user's own c untouched.
  std::remove((dir / "in/a.mp3").c_str());
  test::write_file(dir / "in/b.mp3", "another song now");

  const UndoReport dry = undo_run(latest_undoable(scene.runs)->path, scene.runs, true);
  EXPECT_EQ(dry.count(UndoAction::RemoveCopy, UndoOutcome::Undone), 0u);
  const UndoReport report = scene.undo();
  std::map<std::string, UndoReason> why;
  for (const auto& item : report.items) why[item.entry.target] = item.why;
  EXPECT_EQ(why[a], UndoReason::OriginalGone);
  EXPECT_EQ(why[b], UndoReason::OriginalChanged);
  EXPECT_EQ(test::read_file(a), song_a);
  EXPECT_TRUE(test::exists(b));
  EXPECT_EQ(test::read_file(dir / "dest/Gamma/-no year-/c.mp3"), test::read_file(dir / "in/c.mp3"));

  // A copy edited in place, its size and time kept: the edit stays.
  test::TempDir dir2(test::TempDir::Memory::Yes);
  Scene edited(dir2.path());
  edited.run(/*move=*/false);
  const std::string copy = dir2 / "dest/Beta/-no year-/b.mp3";
  struct stat st {};
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  std::string bytes = test::read_file(copy);
  bytes[bytes.size() - 1] = 'X';
  {
    const int fd = ::open(copy.c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(fd, times);
    ::close(fd);
  }
  edited.undo();
  EXPECT_EQ(test::read_file(copy), bytes);
}

// An undo started while the run is still going (paused at its second
// transfer, holding its journal's lock) refuses; plain undo says so and does
// not take an older run instead; the run then finishes whole.
TEST(UndoWhileTheRunGoes, RefusesAndNeverTakesAnOlderRunInstead) {
  for (const Way& way : {kWays[2], kWays[3]}) {
    SCOPED_TRACE(way.name);
    test::TempDir dir(test::TempDir::Memory::Yes);
    Scene scene(dir.path());
    // An older run of another file, not undone.
    test::make_dirs(dir / "old");
    test::write_file(dir / "old/x.mp3", "an older run's file");
    {
      test::ListHost host({dir / "old/x.mp3"});
      Tmusicinfo info;
      SettingsValues settings;
      RunJournal journal(scene.runs, scene.dest, settings, source_folders(host.paths));
      run_sorting_journaled(host, info, scene.dest, settings, &journal);
    }
    const auto before = scene.snapshot();
    const Seams seams(way);
    Child run(way.cross_device ? "source-removal" : "intent", 2, [&] { scene.run(way.move); });
    ASSERT_TRUE(run.stopped());
    const UndoChoice choice = latest_undoable(scene.runs);
    EXPECT_EQ(choice.kind, UndoChoice::Kind::Busy);
    EXPECT_THROW(undo_run(choice.run.path, scene.runs, false), JournalBusy);
    EXPECT_THROW(undo_run(choice.run.path, scene.runs, true), JournalBusy);
    EXPECT_TRUE(list_runs(scene.runs)[0].busy);
    EXPECT_EQ(run.resume(), 0);
    expect_nothing_lost(scene, before, "after the run");
    EXPECT_TRUE(test::exists(dir / "dest/-no artist-/x.mp3")) << "the older run was undone";
    // Now it has ended, it is the one undone.
    scene.undo();
    EXPECT_SAME_TREE(scene.snapshot(), before);
  }
}

// A cross-file-system move whose source is saved anew while it is copied
// keeps both: the new version at the source, the copy at the target.
TEST(MoveAcrossFileSystems, KeepsASourceSavedAnewWhileItWasCopied) {
  test::TempDir dir(test::TempDir::Memory::Yes);
  Scene scene(dir.path());
  const Seams seams(kWays[3]);
  Child run("source-removal", 1, [&] { scene.run(/*move=*/true); });
  ASSERT_TRUE(run.stopped());
  // An editor saves by writing a new file and renaming it over the old.
  test::write_file(dir / "in/a.mp3.new", "saved anew");
  ASSERT_EQ(::rename((dir / "in/a.mp3.new").c_str(), (dir / "in/a.mp3").c_str()), 0);
  EXPECT_EQ(run.resume(), 0);
  EXPECT_EQ(test::read_file(dir / "in/a.mp3"), "saved anew");
  EXPECT_TRUE(test::exists(dir / "dest/Alpha/-no year-/a.mp3"));
  const Journal journal = read_journal(latest_undoable(scene.runs)->path);
  EXPECT_TRUE(journal.entries[0].source_kept);
  // Undone, the copy of the old version stays: its original is gone.
  const UndoReport report = scene.undo();
  EXPECT_EQ(test::read_file(dir / "in/a.mp3"), "saved anew");
  EXPECT_TRUE(test::exists(dir / "dest/Alpha/-no year-/a.mp3"));
  EXPECT_EQ(report.count(UndoOutcome::Failed), 0u);
}

// What a killed run leaves half made where names are reserved by
// placeholders (a hidden temporary copy and an empty file under the
// target's name) is removed by the next run, which then places the file.
TEST(LeftoversOfAKilledRun, AreRemovedByTheNextRunAndNeverTakenForAFileAlreadyThere) {
  test::TempDir dir(test::TempDir::Memory::Yes);
  Scene scene(dir.path());
  const Seams seams(kWays[1]);
  {
    Child run("reserved", 1, [&] { scene.run(/*move=*/false); });
    ASSERT_TRUE(run.stopped());
  }
  // The system lets go of a killed process's lock a moment after it was
  // reaped (under ThreadSanitizer, with several threads, long enough to see).
  for (int i = 0; i < 500 && list_runs(scene.runs).at(0).busy; ++i) ::usleep(10000);
  const std::string target = dir / "dest/Alpha/-no year-/a.mp3";
  ASSERT_TRUE(test::exists(target));
  EXPECT_EQ(test::read_file(target), "") << "the placeholder";
  std::size_t temporaries = 0;
  for (const auto& rel : test::list_tree(scene.dest)) {
    temporaries += rel.find(kTemporaryPrefix) != std::string::npos;
  }
  EXPECT_EQ(temporaries, 1u);

  test::ListHost host(scene.list);
  Tmusicinfo info;
  SettingsValues settings;
  RunJournal journal(scene.runs, scene.dest, settings, source_folders(scene.list));
  run_sorting_journaled(host, info, scene.dest, settings, &journal);
  EXPECT_EQ(host.results[0].outcome, PlaceOutcome::Placed) << host.results[0].message;
  EXPECT_EQ(test::read_file(target), test::read_file(dir / "in/a.mp3"));
  for (const auto& rel : test::list_tree(scene.dest)) {
    EXPECT_EQ(rel.find(kTemporaryPrefix), std::string::npos) << rel;
  }
  EXPECT_TRUE(read_journal(list_runs(scene.runs)[1].path).cleaned);
}

// A move whose source cannot be removed (its folder read-only) takes its
// copy back: nothing placed, nothing to undo. An undo that cannot put files
// back (their old folder read-only) fails cleanly, leaves no second copy,
// and is finished once the folder is writable again.
TEST(ReadOnlyPlaces, LeaveNoSecondCopyAndTheUndoIsFinishedLater) {
  test::TempDir dir(test::TempDir::Memory::Yes);
  Scene scene(dir.path());
  const auto before = scene.snapshot();
  const Seams seams(kWays[3]);
  {
    test::Mount ro = test::Mount::read_only(dir / "in");
    if (!ro.mounted()) GTEST_SKIP() << "a read-only bind mount needs root";
    test::ListHost host({dir / "in/a.mp3", dir / "in/b.mp3"});
    Tmusicinfo info;
    SettingsValues settings;
    settings.CopyFiles = false;
    RunJournal journal(scene.runs, scene.dest, settings, source_folders(host.paths));
    run_sorting_journaled(host, info, scene.dest, settings, &journal);
    for (const auto& r : host.results) {
      EXPECT_EQ(r.outcome, PlaceOutcome::Failed);
      EXPECT_NE(r.message.find("the source cannot be removed"), std::string::npos) << r.message;
    }
  }
  // Only the folders made for them are there, and the undo takes them away.
  for (const auto& rel : test::list_tree(scene.dest)) EXPECT_EQ(rel, "Gamma/-no year-/c.mp3");
  expect_nothing_lost(scene, before, "after the refused run");
  scene.undo();
  EXPECT_SAME_TREE(scene.snapshot(), before);

  scene.run(/*move=*/true);
  {
    test::Mount ro = test::Mount::read_only(dir / "in");
    const UndoReport report = scene.undo();
    EXPECT_GT(report.count(UndoOutcome::Failed), 0u);
    EXPECT_FALSE(report.complete);
  }
  expect_nothing_lost(scene, before, "after the refused undo");
  EXPECT_EQ(test::list_tree(scene.dest).size(), 3u) << "no second copy left";
  EXPECT_TRUE(latest_undoable(scene.runs).resumes);
  const UndoReport finished = scene.undo();
  EXPECT_TRUE(finished.complete);
  EXPECT_SAME_TREE(scene.snapshot(), before);
}

// An undo whose own journal fills its folder stops after that file, leaves
// the run partly undone, and is finished by plain undo once there is room.
TEST(UndoWithAFullStateFolder, StopsAndIsFinishedOnceThereIsRoom) {
  test::TempDir dir(test::TempDir::Memory::Yes);
  Scene scene(dir.path());
  // Many more files, so that the undo's journal outgrows a small folder.
  for (int i = 0; i < 150; ++i) {
    scene.add("many/f" + std::to_string(i) + ".mp3", "file " + std::to_string(i));
  }
  const auto before = scene.snapshot();
  scene.run(/*move=*/true);
  // The undo's journal goes to a small folder of its own.
  const std::string run = latest_undoable(scene.runs)->path;
  const std::string name(file_name_of(run));
  test::Mount tiny = test::Mount::tmpfs(dir / "state/small", "size=24k");
  if (!tiny.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  const UndoReport stopped = undo_run(run, dir / "state/small", false);
  EXPECT_FALSE(stopped.journal_error.empty());
  EXPECT_FALSE(stopped.complete);
  expect_nothing_lost(scene, before, "after the undo stopped");
  const std::string partial = undoes_of(dir / "state/small", name).partial;
  ASSERT_FALSE(partial.empty());

  // Room again (the journals side by side in a roomy folder): the run is
  // partly undone, plain undo takes that undo up and goes on to its end.
  test::make_dirs(dir / "state/roomy");
  test::write_file(dir / ("state/roomy/" + name), test::read_file(run));
  test::write_file(dir / ("state/roomy/" + std::string(file_name_of(partial))),
                   test::read_file(partial));
  tiny.unmount();
  EXPECT_EQ(list_runs(dir / "state/roomy")[1].partly_undone_by, std::string(file_name_of(partial)));
  const UndoChoice next = latest_undoable(dir / "state/roomy");
  ASSERT_TRUE(next);
  EXPECT_TRUE(next.resumes);
  const UndoReport finished = undo_run(next->path, dir / "state/roomy", false);
  EXPECT_TRUE(finished.resumed);
  EXPECT_TRUE(finished.complete);
  EXPECT_SAME_TREE(scene.snapshot(), before);
  EXPECT_EQ(list_runs(dir / "state/roomy")[1].undone_by, std::string(file_name_of(partial)));
}

// The journal is checked before anything is undone: lines added to it, with
// or without a checksum, a byte changed anywhere, a kind that does not fit the
// run's mode. Each stops the undo before it acts, naming the line.
TEST(DamagedJournal, StopsTheUndoBeforeItActs) {
  test::TempDir dir(test::TempDir::Memory::Yes);
  Scene scene(dir.path());
  scene.run(/*move=*/true);
  const std::string path = latest_undoable(scene.runs)->path;
  const std::string text = test::read_file(path);
  test::make_dirs(dir / "elsewhere");
  test::write_file(dir / "elsewhere/precious.txt", "not the run's");
  const auto state = scene.snapshot();

  const std::string outside = dir / "elsewhere/precious.txt";
  struct Case {
    const char* what;
    std::string journal;
  };
  std::vector<Case> cases = {
      {"a line without a checksum", text + "{\"n\":9,\"intent\":\"move\",\"source\":\"" + outside +
                                        "\",\"target\":\"" + scene.dest + "/x.mp3\"}\n"},
      {"a folder line made up",
       text + "{\"folder\":\"" + dir.path() + "/elsewhere\",\"ck\":\"0000000000000000\"}\n"},
  };
  // Lines with good checksums, written by a writer of a journal with the same
  // header: a path outside the run's places, a kind foreign to a move run.
  {
    JournalWriter forged(dir / "state/forge",
                         {{}, "move", scene.dest, source_folders(scene.list), std::nullopt, {}});
    forged.intent(EntryKind::Move, scene.dest + "/Alpha/x.mp3", outside, std::nullopt, {});
    forged.folder(dir / "elsewhere");
    forged.intent(EntryKind::Copy, dir / "in/a.mp3", scene.dest + "/y.mp3", std::nullopt, {});
    forged.finish();
    const std::string lines = test::read_file(forged.path());
    const auto first_nl = lines.find('\n');
    std::vector<std::string> forged_lines;
    for (std::size_t from = first_nl + 1; from < lines.size();) {
      const auto nl = lines.find('\n', from);
      forged_lines.push_back(lines.substr(from, nl + 1 - from));
      from = nl + 1;
    }
    ASSERT_EQ(forged_lines.size(), 3u);
    cases.push_back({"an intent that moves a file outside", text + forged_lines[0]});
    cases.push_back({"a folder outside", text + forged_lines[1]});
    cases.push_back({"a copy in a move run", text + forged_lines[2]});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::write_file(path, c.journal);
    try {
      undo_run(path, scene.runs, false);
      ADD_FAILURE() << "undone";
    } catch (const JournalError& e) {
      EXPECT_NE(std::string(e.what()).find("damaged at line"), std::string::npos) << e.what();
    }
    EXPECT_SAME_TREE(scene.snapshot(), state);
  }

  // One byte changed, wherever it is (but in the last line's end, which
  // would only make that line look cut short): never undone.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    std::string flipped = text;
    flipped[i] = static_cast<char>(flipped[i] ^ 0x04);
    test::write_file(path, flipped);
    bool refused = false;
    try {
      undo_run(path, scene.runs, /*dry_run=*/true);
    } catch (const JournalError&) {
      refused = true;
    }
    EXPECT_TRUE(refused) << "byte " << i << " changed went unnoticed";
    if (!refused) break;
  }
  test::write_file(path, text);
  EXPECT_EQ(undo_run(path, scene.runs, true).count(UndoAction::MoveBack, UndoOutcome::Undone), 2u);
}

// A journal cut at any byte (a power cut, a full disk) is read up to its
// last whole line; cut after any line, its undo never loses a file.
TEST(DamagedJournal, CutAtAnyByteIsReadToItsLastWholeLineAndUndoneWithoutLoss) {
  // The lines of a journal of the scene's move run.
  std::vector<std::size_t> line_ends;
  {
    test::TempDir dir(test::TempDir::Memory::Yes);
    Scene scene(dir.path());
    scene.run(/*move=*/true);
    const std::string path = latest_undoable(scene.runs)->path;
    const std::string text = test::read_file(path);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') line_ends.push_back(i + 1);
    }
    // Every byte: what is read is what the last whole line before the cut gives.
    const std::string cut_path = dir / "state/cut.jsonl";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      test::write_file(cut_path, text.substr(0, cut));
      std::size_t whole = 0;
      for (const std::size_t end : line_ends) {
        if (end <= cut) whole = end;
      }
      if (whole == 0) {
        EXPECT_THROW(read_journal(cut_path), JournalError) << "cut at " << cut;
        continue;
      }
      test::write_file(dir / "state/whole.jsonl", text.substr(0, whole));
      const Journal a = read_journal(cut_path), b = read_journal(dir / "state/whole.jsonl");
      ASSERT_EQ(a.entries.size(), b.entries.size()) << "cut at " << cut;
      for (std::size_t i = 0; i < a.entries.size(); ++i) {
        EXPECT_EQ(a.entries[i].state, b.entries[i].state) << "cut at " << cut;
        EXPECT_EQ(a.entries[i].linked.known, b.entries[i].linked.known) << "cut at " << cut;
      }
      EXPECT_EQ(a.folders, b.folders) << "cut at " << cut;
      EXPECT_EQ(a.ended, b.ended) << "cut at " << cut;
    }
  }
  // After every line: a fresh run, its journal cut there, undone.
  for (std::size_t lines = 1; lines <= line_ends.size(); ++lines) {
    SCOPED_TRACE("the journal cut after line " + std::to_string(lines));
    test::TempDir dir(test::TempDir::Memory::Yes);
    Scene scene(dir.path());
    const auto before = scene.snapshot();
    scene.run(/*move=*/true);
    const std::string path = latest_undoable(scene.runs)->path;
    std::string text = test::read_file(path);
    std::size_t end = 0;
    for (std::size_t i = 0; i < lines; ++i) end = text.find('\n', end) + 1;
    test::write_file(path, text.substr(0, end));
    const UndoReport report = undo_run(path, scene.runs, false);
    EXPECT_EQ(report.count(UndoOutcome::Failed), 0u);
    expect_nothing_lost(scene, before, "after the undo");
    if (lines == line_ends.size()) {
      EXPECT_SAME_TREE(scene.snapshot(), before);
    }
  }
}

// A FIFO (or anything but a regular file) named like a journal is never
// opened: listing and undo go on without waiting on it.
TEST(RunsFolder, AFifoNamedLikeAJournalIsPassedOver) {
  test::TempDir dir(test::TempDir::Memory::Yes);
  Scene scene(dir.path());
  scene.run(/*move=*/false);
  ASSERT_EQ(::mkfifo((scene.runs + "/99991231-235959-000000-1.jsonl").c_str(), 0600), 0);
  EXPECT_EQ(list_runs(scene.runs).size(), 1u);
  ASSERT_TRUE(latest_undoable(scene.runs));
  EXPECT_EQ(scene.undo().count(UndoAction::RemoveCopy, UndoOutcome::Undone), 2u);
}

// --- Duplicates put aside ----------------------------------------------------

// A move run with a duplicates folder: sources whose targets already hold the
// same bytes or the same recording with other tags (real files, re-tagged by
// kid3-cli), a source whose target holds another file, and one whose target
// is free. The files already there are written where a plan says the
// targets are.
struct AsideScene {
  std::string root, runs, dest, dups;
  std::vector<std::string> list;

  AsideScene(const std::string& r, const std::string& duplicates_folder)
      : root(r), runs(r + "/state/runs"), dest(r + "/dest"), dups(duplicates_folder) {
    const auto fixture = [](const char* name) {
      return test::read_file(test::audio_pair_file(name));
    };
    add("in/a/song.mp3", fixture("mp3_cbr.mp3"));
    add("in/b/deep/retag.mp3", fixture("mp3_kid3.mp3"));
    add("in/c.ogg", fixture("ogg_vorbis.ogg"));
    add("in/new.ogg", fixture("ogg_vorbis_reencoded.ogg"));
    test::make_dirs(dest);
    test::make_dirs(dups);
    test::ListHost host(list);
    Tmusicinfo info;
    const SortingPlan plan = plan_sorting(host, info, dest, settings());
    const std::string there[] = {fixture("mp3_cbr.mp3"), fixture("mp3_cbr.mp3"), "another song"};
    for (std::size_t i = 0; i < 3; ++i) {
      const std::string& target = plan.rows[i].target_path;
      test::make_dirs(std::string(folder_of(target)));
      test::write_file(target, there[i]);
    }
  }
  void add(const std::string& rel, const std::string& bytes) { add_file(root, rel, bytes, list); }
  static SettingsValues settings() {
    SettingsValues s;
    s.CopyFiles = false;
    return s;
  }
  DuplicatesAside aside() const { return DuplicatesAside(dups, source_folders({root + "/in/"})); }

  std::map<std::string, std::string> snapshot() const { return tree_below(root); }
  test::ListHost run() const {
    test::ListHost host(list);
    Tmusicinfo info;
    const DuplicatesAside a = aside();
    RunJournal journal(runs, dest, settings(), source_folders(list), a.folder);
    run_sorting_journaled(host, info, dest, settings(), &journal, &a);
    return host;
  }
  UndoReport undo() const { return plain_undo(runs); }
};

// The scene's duplicates folder on a file system of its own (a tmpfs) when
// asked; false when it cannot be mounted.
bool mount_duplicates_folder(test::Mount& mount, const test::TempDir& dir, bool other) {
  if (!other) return true;
  mount = test::Mount::tmpfs(dir / "dups", "size=8m");
  return mount.mounted();
}

// Every recording's bytes lie somewhere below the scene at every moment.
void expect_no_recording_lost(const std::map<std::string, std::string>& before,
                              const std::map<std::string, std::string>& now,
                              const std::string& when) {
  std::multiset<std::string> contents;
  for (const auto& [rel, bytes] : now) contents.insert(bytes);
  for (const auto& [rel, bytes] : before) {
    if (bytes == "<folder>") continue;
    EXPECT_TRUE(contents.count(bytes)) << when << ": lost " << rel;
  }
}

// Put aside whole: the two copies are in the folder below their paths in the
// listed folder, the other file and its source stay, the free target is
// taken; undo gives back exactly the state before. Once with the folder on
// the same file system, once on another (a tmpfs: the moves copy, flush and
// remove).
TEST(DuplicatesPutAside, AreMovedKeepingTheirPathsAndUndoneExactly) {
  for (const bool other_file_system : {false, true}) {
    SCOPED_TRACE(other_file_system ? "on another file system" : "on the same file system");
    test::TempDir dir(test::TempDir::Memory::Yes);
    test::Mount mount;
    if (!mount_duplicates_folder(mount, dir, other_file_system)) {
      GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    const AsideScene scene(dir.path(), dir / "dups");
    const auto before = scene.snapshot();
    const test::ListHost host = scene.run();
    EXPECT_EQ(host.results[0].existing, Existing::Identical);
    EXPECT_EQ(host.results[1].existing, Existing::SameAudio);
    EXPECT_EQ(host.results[2].existing, Existing::Different);
    for (std::size_t i : {0u, 1u}) {
      EXPECT_EQ(host.results[i].outcome, PlaceOutcome::TargetExists);
      EXPECT_EQ(host.results[i].aside.state, AsideState::Moved) << host.results[i].aside.message;
    }
    EXPECT_EQ(host.results[2].aside.state, AsideState::None);
    EXPECT_EQ(host.results[3].outcome, PlaceOutcome::Placed);
    EXPECT_EQ(host.results[1].aside.path, dir / "dups/b/deep/retag.mp3");
    EXPECT_EQ(test::list_tree(dir / "dups"),
              (std::vector<std::string>{"a/song.mp3", "b/deep/retag.mp3"}));
    EXPECT_EQ(test::read_file(dir / "dups/b/deep/retag.mp3"), before.at("in/b/deep/retag.mp3"));
    EXPECT_TRUE(test::exists(dir / "in/c.ogg")) << "a different file of that name stays";
    expect_no_recording_lost(before, scene.snapshot(), "after the run");
    // The journal names the folder: its moves lie within the run's places.
    const Journal journal = read_journal(latest_undoable(scene.runs)->path);
    EXPECT_EQ(journal.header.duplicates, dir / "dups");

    const UndoReport report = scene.undo();
    EXPECT_TRUE(report.complete);
    EXPECT_EQ(report.count(UndoAction::MoveBack, UndoOutcome::Undone), 3u);
    EXPECT_SAME_TREE(scene.snapshot(), before);
  }
}

// A name already taken in the folder (by any file) is never replaced: the
// source stays where it is, the run says so, and so does the plan.
TEST(DuplicatesPutAside, ANameTakenInTheFolderLeavesTheSourceWhereItIs) {
  test::TempDir dir(test::TempDir::Memory::Yes);
  const AsideScene scene(dir.path(), dir / "dups");
  test::make_dirs(dir / "dups/a");
  test::write_file(dir / "dups/a/song.mp3", "the user's own");
  const auto before = scene.snapshot();
  {
    test::ListHost host(scene.list);
    Tmusicinfo info;
    const DuplicatesAside aside = scene.aside();
    const SortingPlan plan = plan_sorting(host, info, scene.dest, AsideScene::settings(), &aside);
    EXPECT_TRUE(plan.rows[0].aside_taken);
    EXPECT_FALSE(plan.goes_aside(0));
    EXPECT_TRUE(plan.goes_aside(1));
    EXPECT_EQ(notes_of(plan, 0).front().kind, NoteKind::AsideTaken);
    EXPECT_EQ(summarize(plan).to_put_aside, 1u);
  }
  const test::ListHost host = scene.run();
  EXPECT_EQ(host.results[0].aside.state, AsideState::Taken);
  EXPECT_EQ(test::read_file(dir / "dups/a/song.mp3"), "the user's own");
  EXPECT_EQ(test::read_file(dir / "in/a/song.mp3"), before.at("in/a/song.mp3"));
  EXPECT_EQ(host.results[1].aside.state, AsideState::Moved);
  scene.undo();
  EXPECT_SAME_TREE(scene.snapshot(), before);
}

// Killed at each step it takes, in every way of moving (and with the folder
// on another file system for real), then plain undo: nothing is lost in
// between, and the undo leaves every file and folder as before the run.
TEST(DuplicatesPutAside, ARunKilledAtEachStepIsUndoneToExactlyTheStateBefore) {
  const char* steps[] = {"folder",   "intent", "temporary", "copied",        "placeholder",
                         "reserved", "named",  "linked",    "source-removal"};
  struct Variant {
    Way way;
    bool other_file_system;
  };
  const Variant variants[] = {
      {kWays[2], false}, {kWays[3], false}, {kWays[4], false}, {kWays[5], false}, {kWays[2], true}};
  int kills = 0;
  for (const Variant& v : variants) {
    for (const char* step : steps) {
      for (int count = 1; count <= 6; ++count) {
        SCOPED_TRACE(std::string(v.way.name) +
                     (v.other_file_system ? ", another file system" : "") + ", killed at " + step +
                     " " + std::to_string(count));
        test::TempDir dir(test::TempDir::Memory::Yes);
        test::Mount mount;
        if (!mount_duplicates_folder(mount, dir, v.other_file_system)) {
          GTEST_SKIP() << "mounting a tmpfs needs root";
        }
        const AsideScene scene(dir.path(), dir / "dups");
        const auto before = scene.snapshot();
        const Seams seams(v.way);
        Child child(step, count, [&] { scene.run(); });
        if (!child.stopped()) continue;
        child.kill();
        ++kills;
        expect_no_recording_lost(before, scene.snapshot(), "after the kill");
        const UndoReport report = scene.undo();
        EXPECT_EQ(report.count(UndoOutcome::Failed), 0u);
        EXPECT_SAME_TREE(scene.snapshot(), before);
        EXPECT_FALSE(latest_undoable(scene.runs)) << "the run still counts as not undone";
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
  EXPECT_GT(kills, 80) << "the kills should land at most steps of every way";
}

// The undo of such a run killed at each of its steps (moving back from a
// folder on another file system among them), then plain undo: the undo that
// stopped part way is finished, and every file is back as before.
TEST(DuplicatesPutAside, AnUndoKilledAtEachStepIsFinishedByPlainUndo) {
  const char* steps[] = {"intent", "temporary", "copied", "source-removal", "folder"};
  int kills = 0;
  for (const bool other_file_system : {false, true}) {
    for (const char* step : steps) {
      for (int count = 1; count <= 3; ++count) {
        SCOPED_TRACE(std::string(other_file_system ? "another file system" : "one file system") +
                     ", undo killed at " + step + " " + std::to_string(count));
        test::TempDir dir(test::TempDir::Memory::Yes);
        test::Mount mount;
        if (!mount_duplicates_folder(mount, dir, other_file_system)) {
          GTEST_SKIP() << "mounting a tmpfs needs root";
        }
        const AsideScene scene(dir.path(), dir / "dups");
        const auto before = scene.snapshot();
        scene.run();
        Child child(step, count, [&] { scene.undo(); });
        if (!child.stopped()) continue;
        child.kill();
        ++kills;
        expect_no_recording_lost(before, scene.snapshot(), "after the undo was killed");
        const UndoReport report = scene.undo();
        EXPECT_TRUE(report.resumed);
        EXPECT_TRUE(report.complete);
        EXPECT_SAME_TREE(scene.snapshot(), before);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
  EXPECT_GE(kills, 10) << "the kills should land at every step the undo takes";
}

// Undo acts only within the places a journal's header names: moves into a
// duplicates folder the header does not name are refused as damage.
TEST(DuplicatesPutAside, AJournalWhoseHeaderDoesNotNameTheFolderIsRefused) {
  test::TempDir dir(test::TempDir::Memory::Yes);
  const AsideScene scene(dir.path(), dir / "dups");
  scene.run();
  const std::string path = latest_undoable(scene.runs)->path;
  Journal journal = read_journal(path);
  ASSERT_EQ(journal.header.duplicates, dir / "dups");
  const auto state = scene.snapshot();
  // The same lines under a header that names no duplicates folder.
  JournalHeader header = journal.header;
  header.duplicates.clear();
  std::string forged;
  {
    JournalWriter writer(dir / "state/forge", header);
    writer.finish();
    forged = test::read_file(writer.path());
  }
  const std::string text = test::read_file(path);
  test::write_file(path, forged + text.substr(text.find('\n') + 1));
  try {
    undo_run(path, scene.runs, false);
    ADD_FAILURE() << "undone";
  } catch (const JournalError& e) {
    EXPECT_NE(std::string(e.what()).find("lies outside the run's folders"), std::string::npos)
        << e.what();
  }
  EXPECT_SAME_TREE(scene.snapshot(), state);
}

}  // namespace
}  // namespace kestrune

namespace kestrune {
namespace {

// A folder added to the list (in/) holding an album with its cover and cue
// sheet, and a song two folders deeper: a move with companion files and
// pruning takes the companions along and removes three emptied folders.
struct AlbumScene {
  std::string root, runs, dest, in;
  std::vector<std::string> list;

  explicit AlbumScene(const std::string& r)
      : root(r), runs(r + "/state/runs"), dest(r + "/dest"), in(r + "/in") {
    const std::string sets = test::source_path("tests/fixtures/album_sets/");
    for (const char* t : {"01", "02", "03"}) {
      add("Salt Road/" + std::string(t) + ".mp3",
          test::read_file(sets + "guest_track/" + t + ".mp3"));
    }
    add("deep/x/05.mp3", test::read_file(sets + "guest_track/05.mp3"));
    test::write_file(in + "/Salt Road/cover.jpg", test::read_file(sets + "cover.jpg"));
    test::write_file(in + "/Salt Road/album.cue", "FILE \"01.mp3\" MP3\n");
    test::make_dirs(dest);
  }
  void add(const std::string& rel, const std::string& bytes) {
    test::make_dirs(std::string(folder_of(in + "/" + rel)));
    test::write_file(in + "/" + rel, bytes);
    list.push_back(in + "/" + rel);
  }
  std::map<std::string, std::string> snapshot() const {
    return test::tree_with_bytes(root, "state");
  }

  void run(bool move) const {
    test::ListHost host(list);
    host.roots.assign(list.size(), in);
    Tmusicinfo info;
    SettingsValues settings;
    settings.CopyFiles = !move;
    settings.Companions = true;
    settings.PruneSources = true;
    RunJournal journal(runs, dest, settings, source_folders({in + "/"}));
    run_sorting_journaled(host, info, dest, settings, &journal);
  }
  UndoReport undo() const {
    const UndoChoice choice = latest_undoable(runs);
    if (!choice) return {};
    return undo_run(choice->path, runs, false);
  }
};

// No file may be lost at any moment: each one's bytes lie somewhere below root.
void expect_every_file_somewhere(const AlbumScene& scene,
                                 const std::map<std::string, std::string>& before,
                                 const std::string& when) {
  std::multiset<std::string> contents;
  for (const auto& [rel, bytes] : scene.snapshot()) contents.insert(bytes);
  for (const auto& [rel, bytes] : before) {
    if (bytes == "<folder>") continue;
    EXPECT_TRUE(contents.count(bytes)) << when << ": lost " << rel;
  }
}

// A run killed at each step of its companion transfers (the fifth and sixth
// transfers, after the four songs) and of its pruning, in every way of
// transferring, then plain undo: nothing is lost in between, and the undo
// leaves every file and folder as before the run.
TEST(UndoUnderKills, ARunKilledWhileCompanionsFollowOrFoldersGoIsUndoneExactly) {
  const std::vector<std::pair<const char*, std::vector<int>>> steps = {
      {"intent", {5, 6}},   {"temporary", {5, 6}}, {"copied", {5, 6}}, {"placeholder", {5, 6}},
      {"reserved", {5, 6}}, {"named", {5, 6}},     {"linked", {5, 6}}, {"source-removal", {5, 6}},
      {"prune", {1, 2, 3}}, {"pruned", {1, 2, 3}},
  };
  int kills = 0, prune_kills = 0;
  for (const Way& way : kWays) {
    for (const auto& [step, counts] : steps) {
      for (const int count : counts) {
        SCOPED_TRACE(std::string(way.name) + ", killed at " + step + " " + std::to_string(count));
        test::TempDir dir(test::TempDir::Memory::Yes);
        const AlbumScene scene(dir.path());
        const auto before = scene.snapshot();
        const Seams seams(way);
        Child child(step, count, [&] { scene.run(way.move); });
        if (!child.stopped()) continue;
        child.kill();
        ++kills;
        prune_kills += std::string(step).starts_with("prune");
        expect_every_file_somewhere(scene, before, "after the kill");
        // Each folder the kill found removed is named in the journal: the
        // undo makes it again from that proof, before any file goes back.
        std::size_t removed = 0;
        for (const auto& [rel, bytes] : before) {
          removed += bytes == "<folder>" && !test::exists(dir / rel);
        }
        const UndoReport report = scene.undo();
        EXPECT_EQ(report.folders_restored, removed);
        EXPECT_EQ(report.count(UndoOutcome::Failed), 0u);
        EXPECT_TRUE(report.complete);
        EXPECT_SAME_TREE(scene.snapshot(), before);
        EXPECT_FALSE(latest_undoable(scene.runs)) << "the run still counts as not undone";
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
  EXPECT_EQ(prune_kills, 4 * 6) << "three folders go in each move, none in a copy";
  EXPECT_GT(kills, 60);
}

// The run whole, then its undo killed as it makes the emptied folders again
// and as it takes the companions back: plain undo finishes it, exactly.
TEST(UndoUnderKills, AnUndoKilledWhileItMakesEmptiedFoldersAgainIsFinishedExactly) {
  int kills = 0;
  for (const auto& [step, count] : std::vector<std::pair<const char*, int>>{
           {"folder", 1}, {"folder", 2}, {"folder", 3}, {"intent", 1}, {"intent", 2}}) {
    SCOPED_TRACE(std::string("undo killed at ") + step + " " + std::to_string(count));
    test::TempDir dir(test::TempDir::Memory::Yes);
    const AlbumScene scene(dir.path());
    const auto before = scene.snapshot();
    scene.run(/*move=*/true);
    ASSERT_FALSE(test::exists(scene.in + "/deep"));
    Child child(step, count, [&] { scene.undo(); });
    if (!child.stopped()) continue;
    child.kill();
    ++kills;
    expect_every_file_somewhere(scene, before, "after the undo was killed");
    const UndoReport report = scene.undo();
    EXPECT_TRUE(report.resumed);
    EXPECT_TRUE(report.complete);
    EXPECT_SAME_TREE(scene.snapshot(), before);
  }
  EXPECT_EQ(kills, 5);
}

// Lines about removed folders are held to the run's places and mode: one
// outside the folders the run took its files from, the added folder itself,
// one in the destination alone, one in a copy run. Each stops the undo
// before it acts, naming the line.
TEST(DamagedJournal, AFolderRemovedWhereNoMoveCouldEmptyItStopsTheUndo) {
  struct Case {
    const char* what;
    bool move;
    std::string folder;  // below the test's folder
  };
  const Case cases[] = {
      {"outside the sources", true, "elsewhere/inner"},
      {"the added folder itself", true, "in"},
      {"in the destination alone", true, "dest/The Lanterns"},
      {"in a copy run", false, "in/deep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir(test::TempDir::Memory::Yes);
    const AlbumScene scene(dir.path());
    test::make_dirs(dir / "elsewhere/inner");
    scene.run(c.move);
    const std::string path = latest_undoable(scene.runs)->path;
    // A line with a good checksum, by a writer of a journal with the run's header.
    JournalWriter forged(dir / "state/forge", {{},
                                               c.move ? "move" : "copy",
                                               scene.dest,
                                               source_folders({scene.in + "/"}),
                                               std::nullopt,
                                               {}});
    forged.pruned(dir / c.folder);
    forged.finish();
    const std::string lines = test::read_file(forged.path());
    test::write_file(path, test::read_file(path) + lines.substr(lines.find('\n') + 1));
    const auto state = scene.snapshot();
    try {
      undo_run(path, scene.runs, false);
      ADD_FAILURE() << "undone";
    } catch (const JournalError& e) {
      EXPECT_NE(std::string(e.what()).find("damaged at line"), std::string::npos) << e.what();
    }
    EXPECT_SAME_TREE(scene.snapshot(), state);
  }
}

}  // namespace
}  // namespace kestrune
