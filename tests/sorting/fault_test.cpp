// Whole sorting runs under faults: a target already there, a source gone
// before its turn, a read-only destination, a folder level blocked by a file,
// a move across file systems, a disk that fills up, a run killed at random
// moments, and hostile tag values. After each, every source file must be
// whole and byte-identical in exactly one place (move) or at its source and
// at most once in the destination (copy), and nothing may lie outside the
// destination.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_ops.h"
#include "sorting/journal.h"
#include "sorting/sorting_run.h"
#include "support/byte_builders.h"
#include "support/exfat_mount.h"
#include "support/list_host.h"
#include "support/mount.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

namespace fs = std::filesystem;

using test::ListHost;
using test::Mount;

bool is_temporary(const std::string& relative) {
  return fs::path(relative).filename().string().starts_with(kTemporaryPrefix);
}

// The source files of a test with their bytes, each distinct, so that a file
// can be recognised wherever it ends up.
struct Collection {
  std::map<std::string, std::string> files;  // path -> bytes
  std::string twin;  // bytes of files listed several times, counted apart (see expect_twins)

  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& [path, bytes] : files) out.push_back(path);
    return out;
  }

  // Checks the promise after a run (or a killed run) over this collection,
  // which lies below root/in, into root/dest. Temporary files of an
  // interrupted transfer are allowed in the destination, nowhere else.
  // A move killed across file systems may leave a file whole in both places
  // (copied, source not yet removed): allow_both accepts that.
  void expect_whole(const std::string& root, bool move, bool allow_temporary = false,
                    bool allow_both = false) const {
    std::map<std::string, int> copies_in_dest;  // bytes -> count
    for (const auto& rel : test::list_tree(root)) {
      const bool in_dest = rel.rfind("dest/", 0) == 0;
      const bool in_source = rel.rfind("in/", 0) == 0;
      EXPECT_TRUE(in_dest || in_source) << "written outside the destination: " << rel;
      if (in_dest && is_temporary(rel)) {
        EXPECT_TRUE(allow_temporary) << "temporary file left: " << rel;
        continue;
      }
      if (!in_dest) continue;
      std::string bytes = test::read_file(root + "/" + rel);
      if (twin.empty() || bytes != twin) ++copies_in_dest[std::move(bytes)];
    }
    std::size_t known = 0;
    for (const auto& [path, bytes] : files) {
      const bool at_source = test::exists(path);
      if (at_source) {
        EXPECT_EQ(test::read_file(path), bytes) << "source changed: " << path;
      }
      const int placed = copies_in_dest.count(bytes) ? copies_in_dest.at(bytes) : 0;
      known += static_cast<std::size_t>(placed);
      if (move) {
        const int places = (at_source ? 1 : 0) + placed;
        EXPECT_TRUE(places == 1 || (allow_both && at_source && placed == 1))
            << path << " at source: " << at_source
            << ", whole copies in the destination: " << placed;
      } else {
        EXPECT_TRUE(at_source) << "copy lost its source: " << path;
        EXPECT_LE(placed, 1) << path;
      }
    }
    std::size_t in_dest = 0;
    for (const auto& [bytes, count] : copies_in_dest) in_dest += static_cast<std::size_t>(count);
    EXPECT_EQ(in_dest, known) << "the destination holds files that match no source whole "
                                 "(a truncated or altered file)";
  }
};

// Writes count untagged files of `size` bytes below root/in (spread over a
// few folders), each with different bytes.
Collection make_collection(const std::string& root, int count, std::size_t size,
                           std::uint32_t seed = 7) {
  Collection c;
  std::mt19937 random(seed);
  for (int i = 0; i < count; ++i) {
    const std::string folder = root + "/in/cd" + std::to_string(i % 4);
    test::make_dirs(folder);
    std::string bytes(size, '\0');
    for (char& ch : bytes) ch = static_cast<char>(random() & 0xFF);
    bytes.replace(0, 8, std::to_string(10000000 + i));  // distinct even when short
    const std::string path = folder + "/track" + std::to_string(i) + ".mp3";
    test::write_file(path, bytes);
    c.files[path] = bytes;
  }
  test::make_dirs(root + "/dest");
  return c;
}

ListHost run(const std::string& root, const Collection& c, bool move) {
  ListHost host(c.paths());
  Tmusicinfo info;
  SettingsValues settings;
  settings.CopyFiles = !move;
  run_sorting(host, info, root + "/dest/", settings);
  return host;
}

TEST(FaultRun, ExistingTargetsAreKeptAndTheirSourcesStayInBothModes) {
  for (bool move : {false, true}) {
    test::TempDir dir;
    Collection c = make_collection(dir.path(), 6, 1000);
    // Files already at the targets of two of the sources.
    const auto paths = c.paths();
    test::make_dirs(dir / "dest/-no artist-");
    for (int i : {1, 4}) {
      const std::string target =
          dir / ("dest/-no artist-/" + fs::path(paths[i]).filename().string());
      test::write_file(target, "already here " + std::to_string(i));
    }
    const ListHost host = run(dir.path(), c, move);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const bool taken = i == 1 || i == 4;
      EXPECT_EQ(host.results[i].outcome, taken ? PlaceOutcome::TargetExists : PlaceOutcome::Placed);
      if (taken) {
        EXPECT_EQ(test::read_file(host.results[i].target_path),
                  "already here " + std::to_string(i));
        EXPECT_TRUE(test::exists(paths[i]));
      }
    }
    // The two older files match no source; check the rest without them.
    for (int i : {1, 4}) {
      std::remove((dir / ("dest/-no artist-/" + fs::path(paths[i]).filename().string())).c_str());
    }
    c.expect_whole(dir.path(), move);
  }
}

TEST(FaultRun, SourceRemovedAfterListingFailsOnlyThatRow) {
  for (bool move : {false, true}) {
    test::TempDir dir;
    Collection c = make_collection(dir.path(), 5, 1000);
    const auto paths = c.paths();
    ListHost host(paths);
    int rows_done = 0;
    // While the first row's events are processed, the third file disappears.
    host.on_events = [&] {
      if (++rows_done == 1) std::remove(paths[2].c_str());
    };
    c.files.erase(paths[2]);
    Tmusicinfo info;
    SettingsValues settings;
    settings.CopyFiles = !move;
    run_sorting(host, info, dir / "dest/", settings);
    EXPECT_EQ(host.results[2].outcome, PlaceOutcome::Failed);
    for (std::size_t i : {0u, 1u, 3u, 4u}) EXPECT_EQ(host.results[i].outcome, PlaceOutcome::Placed);
    c.expect_whole(dir.path(), move);
  }
}

TEST(FaultRun, FileInThePlaceOfAFolderLevelFailsThoseRowsAndKeepsTheFile) {
  for (bool move : {false, true}) {
    test::TempDir dir;
    Collection c = make_collection(dir.path(), 4, 1000);
    test::write_file(dir / "dest/-no artist-", "a file, not a folder");
    const ListHost host = run(dir.path(), c, move);
    for (const auto& r : host.results) EXPECT_EQ(r.outcome, PlaceOutcome::Failed);
    EXPECT_EQ(test::read_file(dir / "dest/-no artist-"), "a file, not a folder");
    std::remove((dir / "dest/-no artist-").c_str());
    c.expect_whole(dir.path(), move);
  }
}

TEST(FaultRun, ReadOnlyDestinationChangesNothing) {
  for (bool move : {false, true}) {
    test::TempDir dir;
    Collection c = make_collection(dir.path(), 4, 1000);
    Mount ro = Mount::read_only(dir / "dest");
    if (!ro.mounted()) GTEST_SKIP() << "a read-only bind mount needs root";
    const ListHost host = run(dir.path(), c, move);
    for (const auto& r : host.results) EXPECT_EQ(r.outcome, PlaceOutcome::Failed);
    ro.unmount();
    EXPECT_TRUE(test::list_tree(dir / "dest").empty());
    c.expect_whole(dir.path(), move);
  }
}

TEST(FaultRun, MoveIntoAnotherFileSystemMovesEveryFileWhole) {
  test::TempDir dir;
  Collection c = make_collection(dir.path(), 40, 50000);
  Mount other = Mount::tmpfs(dir / "dest", "size=16m");
  if (!other.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  const ListHost host = run(dir.path(), c, /*move=*/true);
  for (const auto& r : host.results) EXPECT_EQ(r.outcome, PlaceOutcome::Placed) << r.message;
  c.expect_whole(dir.path(), /*move=*/true);
  for (const auto& path : c.paths()) EXPECT_FALSE(test::exists(path));
}

TEST(FaultRun, DestinationRunningOutOfSpaceLeavesNoPartFile) {
  for (bool move : {false, true}) {
    test::TempDir dir;
    // Twenty files of 100 KB into 1 MB: some fit, the rest cannot.
    Collection c = make_collection(dir.path(), 20, 100000);
    Mount tiny = Mount::tmpfs(dir / "dest", "size=1m");
    if (!tiny.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    const ListHost host = run(dir.path(), c, move);
    std::size_t placed = 0, failed = 0;
    for (const auto& r : host.results) {
      placed += r.outcome == PlaceOutcome::Placed;
      failed += r.outcome == PlaceOutcome::Failed;
    }
    EXPECT_GT(placed, 0u);
    EXPECT_GT(failed, 0u);
    EXPECT_EQ(placed + failed, c.files.size());
    c.expect_whole(dir.path(), move);
  }
}

TEST(RunOnExfat, CopiesAndMovesWithoutHardLinksAndNeverReplaces) {
  test::TempDir dir;
  test::ExfatMount exfat(dir / "exfat.img", dir / "dest");
  if (!exfat.mounted()) GTEST_SKIP() << "no exFAT file system: " << exfat.reason();
  test::make_dirs(dir / "in");
  for (const char* name : {"a.mp3", "b.mp3", "B.MP3"}) {
    test::write_file(dir / ("in/" + std::string(name)), std::string("bytes of ") + name);
  }
  test::ListHost copy({dir / "in/a.mp3", dir / "in/b.mp3"});
  Tmusicinfo info;
  SettingsValues settings;
  run_sorting(copy, info, dir / "dest", settings);
  for (const auto& r : copy.results) EXPECT_EQ(r.outcome, PlaceOutcome::Placed) << r.message;

  // Moving B.MP3 meets b.mp3, the same name to this file system: both stay.
  settings.CopyFiles = false;
  test::ListHost move({dir / "in/B.MP3", dir / "in/a.mp3"});
  run_sorting(move, info, dir / "dest", settings);
  EXPECT_EQ(move.results[0].outcome, PlaceOutcome::TargetExists) << move.results[0].message;
  EXPECT_EQ(move.results[1].outcome, PlaceOutcome::TargetExists);
  EXPECT_EQ(test::read_file(dir / "dest/-no artist-/b.mp3"), "bytes of b.mp3");
  EXPECT_EQ(test::read_file(dir / "in/B.MP3"), "bytes of B.MP3");
  test::write_file(dir / "in/c.mp3", "bytes of c.mp3");
  test::ListHost moved({dir / "in/c.mp3"});
  run_sorting(moved, info, dir / "dest", settings);
  EXPECT_EQ(moved.results[0].outcome, PlaceOutcome::Placed) << moved.results[0].message;
  EXPECT_FALSE(test::exists(dir / "in/c.mp3"));
  EXPECT_EQ(test::read_file(dir / "dest/-no artist-/c.mp3"), "bytes of c.mp3");
}

using test::id3v2_tagged;

TEST(FaultRun, HostileTagValuesStayInsideTheDestination) {
  struct Case {
    std::string artist, album, title;
  };
  const std::string long_text(1000, 'x');
  const std::vector<Case> cases = {
      {"..", "..", ".."},
      {".", ".", "."},
      {"/", "/", "/"},
      {"\\", "\\..\\..", "\\"},
      {std::string("a\0..", 4), std::string("\0..", 3), std::string("..\0x", 4)},
      {long_text, long_text, long_text},
      {std::string(200, '\xC3') + std::string(200, '\xA9'), long_text, "long"},
      {"Abba", "Gold", "one"},
      {"ABBA", "GOLD", "one"},
      {"../../etc", "../../..", "../passwd"},
      {"", "..", ""},
  };
  struct Patterns {
    int folder, subfolder;
    std::string album, name;
  };
  const std::vector<Patterns> patterns = {
      {0, 0, "../../%a", "../../%a"},
      {1, 1, "%a/../../%y", "%t/../%t"},
      {0, 0, "%a%a%a", "%t %t %t"},
      {2, 2, "..", ".."},
  };
  int n = 0;
  for (const Patterns& p : patterns) {
    for (bool move : {false, true}) {
      test::TempDir dir;
      Collection c;
      test::make_dirs(dir / "in");
      test::make_dirs(dir / "dest");
      for (const Case& k : cases) {
        const std::string path = dir / ("in/hostile" + std::to_string(n++) + ".mp3");
        const std::string bytes = id3v2_tagged({{"TPE1", k.artist},
                                                {"TALB", k.album},
                                                {"TIT2", k.title},
                                                {"TCON", k.artist},
                                                {"TYER", "1999"}},
                                               "body " + path);
        test::write_file(path, bytes);
        c.files[path] = bytes;
      }
      ListHost host(c.paths());
      Tmusicinfo info;
      SettingsValues settings;
      settings.CopyFiles = !move;
      settings.FolderIndex = p.folder;
      settings.SubFolderIndex = p.subfolder;
      settings.FormatString = p.album;
      settings.ChangeFileName = true;
      settings.FormatFileName = p.name;
      run_sorting(host, info, dir / "dest/", settings);
      for (std::size_t i = 0; i < host.results.size(); ++i) {
        const PlaceResult& r = host.results[i];
        EXPECT_NE(r.outcome, PlaceOutcome::Failed) << host.paths[i] << ": " << r.message;
        EXPECT_EQ(r.target_path.rfind(dir / "dest/", 0), 0u) << r.target_path;
        // Every level of the target, as the file system sees it, is a real
        // name: not "." or "..", at most 255 bytes.
        const std::string below = r.target_path.substr((dir / "dest/").size());
        for (const auto& part : fs::path(below)) {
          EXPECT_NE(part, ".") << r.target_path;
          EXPECT_NE(part, "..") << r.target_path;
          EXPECT_LE(part.string().size(), 255u) << r.target_path;
        }
      }
      // Files whose names collide are kept at their sources.
      c.expect_whole(dir.path(), move);
    }
  }
}

// The command-line tool, for runs that are killed.
std::string cli_path() { return std::string(KESTRUNE_BINARY_DIR) + "/src/cli/kestrune-cli"; }

pid_t start_cli(std::vector<std::string> args) {
  const std::string cli = cli_path();
  args.insert(args.begin(), cli);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(cli.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

pid_t start_cli_move(const std::string& source, const std::string& dest) {
  return start_cli({"sort", "--move", "--dest", dest, source});
}

int wait_exit(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// How often each thing happened over the rounds of a kill test, for its log.
struct KillFigures {
  int runs = 0, killed_mid_run = 0, undos = 0, killed_mid_undo = 0, interrupted = 0;
  long files_checked = 0;
};

// Twins: files of the same song with the same tags and name in several
// folders, so they share one target. However a run or an undo is cut, the
// song is there exactly as often as it was listed.
// `allow_both`: a move across file systems cut off after its copy got its
// name and before its source went has the twin in both places, once.
void expect_twins(const std::string& root, const std::string& bytes, std::size_t count,
                  const std::string& when, bool allow_both) {
  std::size_t found = 0;
  for (const auto& rel : test::list_tree(root)) {
    if (rel.find("twin") == std::string::npos || is_temporary(rel)) continue;
    found += test::read_file(root + "/" + rel) == bytes;
  }
  EXPECT_TRUE(found == count || (allow_both && found == count + 1))
      << when << ": the song listed " << count << " times is there " << found << " times";
}

// Moves a tree of tagged 100 KB files with the command-line tool (three of
// them twins with one target), kills it after a random delay, checks that no
// file is lost or cut; then undoes the killed run, in every other round
// killing that undo too at a random moment and finishing it with a second
// plain undo (every file back at its source, byte for byte, none left in the
// destination); then lets a second run finish. Twenty rounds, with a fixed
// seed. Across file systems the transfers are copies into temporary files,
// which a kill can interrupt.
// KESTRUNE_KILL_ROUNDS and KESTRUNE_KILL_SEED make it a longer storm with
// seeds of its own (the slow-labelled kill_storm test).
void move_killed_at_random_moments(bool other_file_system) {
  ASSERT_TRUE(test::exists(cli_path())) << "build kestrune-cli first";
  const char* rounds_text = std::getenv("KESTRUNE_KILL_ROUNDS");
  const char* seed_text = std::getenv("KESTRUNE_KILL_SEED");
  const int rounds = rounds_text ? std::atoi(rounds_text) : 20;
  const unsigned seed = seed_text     ? static_cast<unsigned>(std::strtoul(seed_text, nullptr, 10))
                        : rounds > 20 ? std::random_device{}()
                                      : 4242u;
  std::printf("kill rounds: %d, seed: %u\n", rounds, seed);
  std::mt19937 random(seed);
  double full_run_ms = 0;
  KillFigures figures;
  std::string noise(100000, '\0');
  for (char& ch : noise) ch = static_cast<char>(random() & 0xFF);
  const std::string twin = id3v2_tagged({{"TPE1", "Twin"}, {"TYER", "2001"}}, noise);
  constexpr std::size_t kTwins = 3;
  // The trees live in memory when a tmpfs can be mounted: twenty rounds of
  // 20 MB would otherwise wait on the disk.
  test::TempDir dir, states(test::TempDir::Memory::Yes);
  Mount memory = Mount::tmpfs(dir / "work", "size=96m");
  const std::string root = dir / "work";
  for (int round = 0; round <= rounds; ++round) {
    fs::remove_all(root + "/in");
    if (other_file_system) ::umount2((root + "/dest").c_str(), MNT_DETACH);
    fs::remove_all(root + "/dest");
    Collection c;
    for (int i = 0; i < 200; ++i) {
      const std::string folder = root + "/in/cd" + std::to_string(i % 5);
      test::make_dirs(folder);
      // The same noise in every file, made distinct by its number at the start.
      std::string body = noise;
      body.replace(0, 8, std::to_string(10000000 + i));
      const std::string artist = "Artist " + std::to_string(i % 7);
      const std::string bytes = id3v2_tagged(
          {{"TPE1", artist}, {"TALB", "Album " + std::to_string(i % 3)}, {"TYER", "2001"}}, body);
      const std::string path = folder + "/track" + std::to_string(i) + ".mp3";
      test::write_file(path, bytes);
      c.files[path] = bytes;
    }
    c.twin = twin;
    for (std::size_t t = 0; t < kTwins; ++t) {
      test::write_file(root + "/in/cd" + std::to_string(t) + "/twin.mp3", twin);
    }
    const auto check = [&](const std::string& when, bool allow_both) {
      c.expect_whole(root, /*move=*/true, /*allow_temporary=*/true, allow_both);
      expect_twins(root, twin, kTwins, when, allow_both);
      figures.files_checked += static_cast<long>(c.files.size() + kTwins);
    };
    test::make_dirs(root + "/dest");
    if (other_file_system) {
      ASSERT_EQ(::mount("tmpfs", (root + "/dest").c_str(), "tmpfs", 0, "size=64m"), 0);
    }

    // Each round journals into a state folder of its own, so that the undo
    // can only find this round's run.
    const std::string state = states / std::to_string(round);
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = start_cli_move(root + "/in", root + "/dest");
    ++figures.runs;
    if (round == 0) {
      // The first round runs to the end and measures how long a run takes.
      ASSERT_EQ(wait_exit(pid), 0);
      full_run_ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
              .count();
      check("after a whole run", false);
      std::printf("a whole run took %.0f ms\n", full_run_ms);
      continue;
    }
    // Within the first part of a run, so that later, warmer runs are still
    // caught in the middle.
    const double delay_ms = std::uniform_real_distribution<double>(0, 0.6 * full_run_ms)(random);
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(delay_ms));
    ::kill(pid, SIGKILL);
    const bool mid_run = wait_exit(pid) == 128 + SIGKILL;
    figures.killed_mid_run += mid_run;
    // A run that was over before the kill came says the first round's time
    // was slow (a loaded machine, a cold cache): aim earlier from now on.
    if (!mid_run) full_run_ms *= 0.6;
    check("round " + std::to_string(round) + ", after the kill", other_file_system);
    if (const auto run = latest_undoable(state + "/kestrune/runs")) {
      for (const auto& e : read_journal(run->path).entries) {
        figures.interrupted += e.state == JournalEntry::State::Intended;
      }
    }

    // In every other round the undo is killed too, at a random moment; the
    // next plain undo finishes it.
    if (round % 2 == 1) {
      const pid_t undo = start_cli({"undo"});
      ++figures.undos;
      const double undo_delay =
          std::uniform_real_distribution<double>(0, 0.4 * full_run_ms)(random);
      std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(undo_delay));
      ::kill(undo, SIGKILL);
      figures.killed_mid_undo += wait_exit(undo) == 128 + SIGKILL;
      check("round " + std::to_string(round) + ", after the undo was killed", true);
    }
    // The undo takes back whatever the killed run (and undo) did, interrupted
    // transfers included: every file whole at its source, no copy left behind.
    EXPECT_EQ(wait_exit(start_cli({"undo"})), 0) << "round " << round;
    ++figures.undos;
    for (const auto& [path, bytes] : c.files) {
      ASSERT_TRUE(test::exists(path)) << "round " << round << ": not back: " << path;
      EXPECT_EQ(test::read_file(path), bytes) << path;
    }
    for (const auto& rel : test::list_tree(root + "/dest")) {
      ADD_FAILURE() << "round " << round << ": left after the undo: " << rel;
    }
    check("round " + std::to_string(round) + ", after the undo", false);

    // The second run moves everything (but the twins that find their target
    // taken), whole.
    EXPECT_EQ(wait_exit(start_cli_move(root + "/in", root + "/dest")), 0) << "round " << round;
    ++figures.runs;
    check("round " + std::to_string(round) + ", after the second run", false);
    for (const auto& path : c.paths()) EXPECT_FALSE(test::exists(path)) << path;
    if (::testing::Test::HasFailure()) break;
  }
  if (other_file_system) ::umount2((root + "/dest").c_str(), MNT_DETACH);
  // Not a measure of the run: a sign that the kills land inside runs at all
  // (the delay aims earlier after every kill that came too late).
  EXPECT_GT(figures.killed_mid_run, rounds / 4) << "the kills should land inside runs";
  std::printf(
      "runs: %d, killed mid-run: %d, undos: %d, killed mid-undo: %d, transfers cut off and "
      "resolved: %d, files checked: %ld, lost: 0\n",
      figures.runs, figures.killed_mid_run, figures.undos, figures.killed_mid_undo,
      figures.interrupted, figures.files_checked);
}

TEST(FaultRun, MoveKilledAtRandomMomentsLosesNothingAndASecondRunFinishes) {
  move_killed_at_random_moments(/*other_file_system=*/false);
}

TEST(FaultRun, MoveAcrossFileSystemsKilledAtRandomMomentsLosesAndCutsNothing) {
  {
    test::TempDir probe;
    Mount can_mount = Mount::tmpfs(probe / "m", "size=1m");
    if (!can_mount.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  }
  move_killed_at_random_moments(/*other_file_system=*/true);
}

}  // namespace
}  // namespace kestrune
