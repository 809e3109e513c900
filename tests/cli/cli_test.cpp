// kestrune-cli driven as a subprocess on temporary trees.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/paths.h"
#include "support/byte_builders.h"
#include "support/mount.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

// Runs the built command-line tool on small temporary folder trees and judges it by its exit code,
// its two output streams and the files left on disk. Nearly every check goes through cli(), which
// quotes the arguments, hands one command line to the shell and returns what came back as an
// Output. The fixture points the state folder into the test's own tree, and the tool inherits that
// setting, so the runs of one test see each other's journals and the order of sort, undo and runs
// calls matters. Two tests fork the tool themselves, because they must act while it is still
// running. Exit code 1 stands for work that failed or was refused, 2 for wrong usage.
struct Output {
  // Holds -1 when the shell did not exit normally, a value no real exit code can have.
  int exit_code;
  std::string out, err;
};

// Between single quotes the shell takes all bytes literally except the single quote itself, so
// that one closes the quoting, adds an escaped quote and opens it again: a'b becomes 'a'\''b'. An
// empty string becomes '', which still reaches the tool as an argument instead of vanishing.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Blocks until the tool has ended, so a test that must act in the middle of a run cannot use it.
// The streams are captured in two fixed files in dir, which means only one call at a time for the
// same folder.
Output cli(const test::TempDir& dir, const std::vector<std::string>& args) {
  std::string cmd = quote(std::string(KESTRUNE_BINARY_DIR) + "/src/cli/kestrune-cli");
  // Quoting argument by argument keeps names with blanks whole. With an empty list the tool runs
  // without arguments, which is one of the bad-usage cases.
  for (const auto& a : args) cmd += " " + quote(a);
  // With /dev/null as its input the tool gets end of file at once if it reads there, instead of
  // waiting on the terminal of the person running the tests.
  cmd += " >" + quote(dir / ".out") + " 2>" + quote(dir / ".err") + " </dev/null";
  // This is a wait status, not an exit code: the code is packed inside it and has to be taken out
  // with the WIFEXITED and WEXITSTATUS macros.
  const int status = std::system(cmd.c_str());
  Output o{WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::read_file(dir / ".out"),
           test::read_file(dir / ".err")};
  // Both files have been read into the result by now. Removing them keeps the capture out of any
  // listing or snapshot of dir that a test takes between two runs.
  std::remove((dir / ".out").c_str());
  std::remove((dir / ".err").c_str());
  return o;
}

// Declared ahead because the test of the additional formats uses it before its definition further
// down.
std::vector<nlohmann::ordered_json> json_lines(const std::string& out);

// GoogleTest builds a new fixture object for each test, so the tree starts fresh every time. The
// environment variable belongs to the whole process and outlives a test, but SetUp sets it again,
// so a test may point it elsewhere without disturbing the next one.
class Cli : public testing::Test {
 protected:
  // The state folder is only named here, not created: a later test takes its absence as proof that
  // no journal was begun. The sources hold a single byte each, so they carry no tags and end up in
  // the fallback folders. One ending is in capitals and one file lies a level deeper, to cover
  // both cases in a folder scan.
  void SetUp() override {
    // The runs' journals go to this test's own state folder.
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    test::make_dirs(dir / "src/sub");
    test::make_dirs(dir / "dest");
    test::write_file(dir / "src/one.mp3", "1");
    test::write_file(dir / "src/two.OGG", "2");
    test::write_file(dir / "src/notes.txt", "n");
    test::write_file(dir / "src/sub/three.wma", "3");
  }
  // The slash operator yields a string and binds tighter than plus, so dir / "dest/" + "\n" joins
  // the path first and then appends the newline to it.
  test::TempDir dir;
};

// The file from the subfolder lands beside the others, since the source's folder structure is not
// carried over, and notes.txt is missing because a folder scan passes over its ending. The
// fallback folder gets no year folder below it, although year is the default second level.
TEST_F(Cli, SortCopiesAFolderTreeIntoTheFallbackFolders) {
  const auto o = cli(dir, {"sort", "--dest", dir / "dest", dir / "src"});
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(test::list_tree(dir / "dest"),
            (std::vector<std::string>{"-no artist-/one.mp3", "-no artist-/three.wma",
                                      "-no artist-/two.OGG"}));
  EXPECT_TRUE(test::exists(dir / "src/one.mp3"));
  EXPECT_NE(o.err.find("placed: 3, target existed: 0, failed: 0"), std::string::npos) << o.err;

  // Again: every target exists, nothing is overwritten.
  test::write_file(dir / "src/one.mp3", "changed");
  // The source was changed first so that an overwrite would show: the target still reading "1"
  // proves it was left alone. Targets that already exist are no failure, hence exit code 0.
  const auto again = cli(dir, {"sort", "--dest", dir / "dest", dir / "src"});
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_NE(again.err.find("placed: 0, target existed: 3"), std::string::npos) << again.err;
  EXPECT_EQ(test::read_file(dir / "dest/-no artist-/one.mp3"), "1");
}

// The dry run comes first on the same file, and only because it left the source in place can the
// real move that follows succeed.
TEST_F(Cli, MoveWithOptionsAndDryRunChangesNothing) {
  const auto dry = cli(dir, {"sort", "--dest", dir / "dest", "--move", "--folder", "year",
                             "--subfolder", "none", "--dry-run", dir / "src/one.mp3"});
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  // The fixture's "1" is no sound: placed all the same, with a word.
  EXPECT_EQ(dry.out, dir / "src/one.mp3" + " -> " + dir / "dest/-no year-/one.mp3" +
                         "  [warning: not audio: no MPEG frame]\n");
  EXPECT_TRUE(test::list_tree(dir / "dest").empty());
  EXPECT_TRUE(test::exists(dir / "src/one.mp3"));

  // Without the subfolder option the default second level applies, and the target is still the
  // same as in the dry run, because a fallback folder has no level below it.
  const auto moved =
      cli(dir, {"sort", "--dest", dir / "dest", "--move", "--folder", "year", dir / "src/one.mp3"});
  EXPECT_EQ(moved.exit_code, 0) << moved.err;
  EXPECT_EQ(test::list_tree(dir / "dest"), std::vector<std::string>{"-no year-/one.mp3"});
  EXPECT_FALSE(test::exists(dir / "src/one.mp3"));
}

// FolderIndex=2 leads to the genre fallback folder: counted from zero, the choices artist, album,
// genre, year have genre at 2. CopyFiles=0 makes the run a move, which the vanished source shows.
// The destination is written with a trailing slash and must still work.
TEST_F(Cli, SettingsFileGivesTheDefaultsAndTheDestination) {
  test::write_file(dir / "k.ini",
                   "[Settings]\nFolderIndex=2\nCopyFiles=0\nDest_Path=" + dir / "dest/" + "\n");
  const auto o = cli(dir, {"sort", "--settings", dir / "k.ini", dir / "src/sub/three.wma"});
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(test::list_tree(dir / "dest"), std::vector<std::string>{"-no genre-/three.wma"});
  EXPECT_FALSE(test::exists(dir / "src/sub/three.wma"));

  // --dest wins over the file's destination.
  test::make_dirs(dir / "other");
  // Only the destination is overridden. The genre folder still comes from the settings file, so
  // options replace single values and not the file as a whole.
  const auto other =
      cli(dir, {"sort", "--settings", dir / "k.ini", "--dest", dir / "other", dir / "src/one.mp3"});
  EXPECT_EQ(other.exit_code, 0) << other.err;
  EXPECT_EQ(test::list_tree(dir / "other"), std::vector<std::string>{"-no genre-/one.mp3"});
}

// A mixed folder: without the option only MP3, Ogg and WMA files (the other
// endings are not even listed); with it, from the command line or the
// settings file, the FLAC, Opus and M4A files are listed and read.
TEST_F(Cli, MoreFormatsListsAndReadsFlacOpusAndM4aFiles) {
  // Writes the sample's bytes under another name. The tags inside decide the folders while the
  // file name stays the short one given here, so the expected paths show both sources of
  // information at once.
  const auto copy = [&](const char* sample, const std::string& to) {
    test::write_file(to, test::read_file(test::source_path(std::string("samples/") + sample)));
  };
  copy("flac/aurelie_fontaine-les_quais.flac", dir / "src/sub/a.flac");
  copy("opus/linnea_berg-vinterljus.opus", dir / "src/b.OPUS");
  copy("m4a/jonas_ekdahl-morning_ferry.m4a", dir / "src/c.m4a");
  // What a scan gives without the option: exactly the three fixture files, although the three
  // copied ones now lie in the same tree.
  const std::vector<std::string> before = {"-no artist-/one.mp3", "-no artist-/three.wma",
                                           "-no artist-/two.OGG"};

  const auto off = cli(dir, {"sort", "--dest", dir / "dest", dir / "src"});
  EXPECT_EQ(off.exit_code, 0) << off.err;
  EXPECT_EQ(test::list_tree(dir / "dest"), before);

  test::make_dirs(dir / "on");
  // Sorted into a folder of its own, since in the first destination the three fixture files would
  // already exist and count as such.
  const auto on = cli(dir, {"sort", "--more-formats", "--dest", dir / "on", dir / "src"});
  EXPECT_EQ(on.exit_code, 0) << on.err;
  EXPECT_EQ(test::list_tree(dir / "on"),
            (std::vector<std::string>{"-no artist-/one.mp3", "-no artist-/three.wma",
                                      "-no artist-/two.OGG", "Aurélie Fontaine/2016-03-18/a.flac",
                                      "Jonas Ekdahl/2014/c.m4a", "Linnea Berg/2019-11-02/b.OPUS"}));

  test::make_dirs(dir / "ini");
  test::write_file(dir / "k.ini", "[Settings]\nMoreFormats=1\n");
  // One file named directly, with the option coming from the settings file alone. The comparison
  // is exact and the line ends after the target, so the file was read without a warning.
  const auto from_file = cli(dir, {"sort", "--settings", dir / "k.ini", "--dest", dir / "ini",
                                   "--dry-run", dir / "src/b.OPUS"});
  EXPECT_EQ(from_file.exit_code, 0) << from_file.err;
  EXPECT_EQ(from_file.out,
            dir / "src/b.OPUS" + " -> " + dir / "ini/Linnea Berg/2019-11-02/b.OPUS\n");

  // The info command prints an object for the file either way. Without the option its tags are not
  // read and Artist is empty; with it the same file gives its artist and sample rate.
  const auto info_off = cli(dir, {"info", dir / "src/b.OPUS"});
  const auto info_on = cli(dir, {"info", "--more-formats", dir / "src/b.OPUS"});
  EXPECT_EQ(json_lines(info_off.out).at(0)["Artist"], "");
  EXPECT_EQ(json_lines(info_on.out).at(0)["Artist"], "Linnea Berg");
  EXPECT_EQ(json_lines(info_on.out).at(0)["SampleRate"], "48000 Hz");
}

// A named pipe exists, so it passes the check of the arguments, but it cannot be placed. That
// makes it a failure of the run with code 1 and not a usage error with code 2, and the file listed
// after it is still placed.
TEST_F(Cli, AFileThatCannotBePlacedGivesExitOne) {
  ASSERT_EQ(::mkfifo((dir / "src/pipe.mp3").c_str(), 0600), 0);
  const auto o =
      cli(dir, {"sort", "--dest", dir / "dest", dir / "src/pipe.mp3", dir / "src/one.mp3"});
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_NE(o.err.find("placed: 1, target existed: 0, failed: 1"), std::string::npos) << o.err;
}

// A newline at the end adds no empty last entry: "a\nb\n" gives two lines, and empty text gives an
// empty vector. Tests therefore compare size() directly with the number of lines printed.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST_F(Cli, RunsCountsTargetsFoundTakenApartFromFailures) {
  ASSERT_EQ(cli(dir, {"sort", "--dest", dir / "dest", dir / "src"}).exit_code, 0);
  test::write_file(dir / "src/two.mp3", "2");
  ASSERT_EQ(::mkfifo((dir / "pipe.mp3").c_str(), 0600), 0);
  // The second scan finds four files: two.mp3 is new and gets placed, the three from the first run
  // already have their targets. The pipe, named on its own, is the one failure.
  const auto again = cli(dir, {"sort", "--dest", dir / "dest", dir / "src", dir / "pipe.mp3"});
  EXPECT_NE(again.err.find("placed: 1, target existed: 3, failed: 1"), std::string::npos)
      << again.err;
  // The newest run is listed first, so entry 0 is the second sort. It shows failed: 0 although
  // that run's own summary said failed: 1, since the two counts are taken at different points.
  const auto runs = lines(cli(dir, {"runs"}).out);
  ASSERT_EQ(runs.size(), 2u);
  // The pipe is refused before any transfer starts, so its journal has no line for it.
  EXPECT_NE(runs[0].find("done: 1, target existed: 3, failed: 0, interrupted: 0"),
            std::string::npos)
      << runs[0];
}

// Follows one move through its life: listed, undone as a dry run, undone for real, then undone
// again with nothing left. Each step relies on the journal that the step before it left in the
// state folder.
TEST_F(Cli, UndoTakesAMoveRunBackAndRunsListsItAsUndone) {
  const auto moved = cli(dir, {"sort", "--move", "--dest", dir / "dest", dir / "src"});
  ASSERT_EQ(moved.exit_code, 0) << moved.err;
  const auto runs = cli(dir, {"runs"});
  ASSERT_EQ(lines(runs.out).size(), 1u) << runs.out;
  EXPECT_NE(runs.out.find("move  " + dir / "dest" +
                          "  done: 3, target existed: 0, failed: 0, interrupted: 0"),
            std::string::npos)
      << runs.out;

  const auto dry = cli(dir, {"undo", "--dry-run"});
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  EXPECT_EQ(lines(dry.out).size(), 3u);
  EXPECT_NE(
      dry.out.find(dir / "dest/-no artist-/one.mp3 -> " + dir / "src/one.mp3" + "  [move back]"),
      std::string::npos)
      << dry.out;
  EXPECT_EQ(test::list_tree(dir / "dest").size(), 3u) << "a dry run changed the disk";

  // Without a name, undo takes the latest run. Besides the count, the bytes are checked at the old
  // places, one of them in the subfolder.
  const auto undo = cli(dir, {"undo"});
  EXPECT_EQ(undo.exit_code, 0) << undo.err;
  EXPECT_NE(undo.err.find("moved back: 3"), std::string::npos) << undo.err;
  EXPECT_EQ(test::read_file(dir / "src/one.mp3"), "1");
  EXPECT_EQ(test::read_file(dir / "src/sub/three.wma"), "3");
  EXPECT_TRUE(test::list_tree(dir / "dest").empty());
  // The listing names files only, so an empty fallback folder left behind would not show in it and
  // needs a check of its own.
  EXPECT_FALSE(test::exists(dir / "dest/-no artist-"));
  // An undo is recorded as a run too. With the newest first, entry 0 is the undo pointing at the
  // move and entry 1 is the move pointing at its undo.
  const auto after = lines(cli(dir, {"runs"}).out);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_NE(after[0].find("undo of "), std::string::npos) << after[0];
  EXPECT_NE(after[1].find("undone by "), std::string::npos) << after[1];

  // The undo just made is itself the latest entry, yet a plain undo neither reverses it nor takes
  // the move a second time. Having nothing to do is a success.
  const auto again = cli(dir, {"undo"});
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_NE(again.err.find("nothing to undo"), std::string::npos) << again.err;

  // Moved again, and a new file takes one source's place: that file stays
  // where the run put it, named on stderr; the others come back.
  ASSERT_EQ(cli(dir, {"sort", "--move", "--dest", dir / "dest", dir / "src"}).exit_code, 0);
  test::write_file(dir / "src/one.mp3", "new");
  const auto taken = cli(dir, {"undo"});
  EXPECT_EQ(taken.exit_code, 0) << taken.err;
  EXPECT_NE(taken.err.find(dir / "src/one.mp3: not undone, its old place is taken by another "
                                 "file; kept at " +
                           dir / "dest/-no artist-/one.mp3"),
            std::string::npos)
      << taken.err;
  // Three outcomes after a partial undo: the new file at the old place is untouched, the moved
  // file keeps its bytes at the destination, and a file whose place was free has come back.
  EXPECT_EQ(test::read_file(dir / "src/one.mp3"), "new");
  EXPECT_EQ(test::read_file(dir / "dest/-no artist-/one.mp3"), "1");
  EXPECT_EQ(test::read_file(dir / "src/two.OGG"), "2");
}

// A destination that cannot be written is said once, before anything is
// tried (no journal either); the dry run says it of every row.
TEST_F(Cli, ARunIntoADestinationThatCannotBeWrittenIsRefusedAtOnce) {
  test::make_dirs(dir / "ro");
  // A read-only mount refuses writes from root as well, while permission bits would not stop root.
  // Mounting needs root in turn, so without it the test is skipped and does not fail.
  test::Mount read_only = test::Mount::read_only(dir / "ro");
  if (!read_only.mounted()) GTEST_SKIP() << "a read-only mount needs root";
  for (const char* mode : {"--copy", "--move"}) {
    const auto o = cli(dir, {"sort", mode, "--dest", dir / "ro", dir / "src"});
    EXPECT_EQ(o.exit_code, 1) << mode;
    // Compared as a whole, not searched: one more line, such as a message for each file or a
    // summary, would fail here. That is how the test shows that the refusal comes once.
    EXPECT_EQ(o.err, "kestrune-cli: the destination " + dir / "ro" +
                         " cannot be written (Read-only file system). Nothing was done.\n");
    EXPECT_EQ(o.out, "") << mode;
    EXPECT_EQ(test::read_file(dir / "src/one.mp3"), "1");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "state"));  // no journal was begun
  // The dry run does go through the files, so its complaint stands in the rows on stdout, and the
  // exit code is 1 as for the real run.
  const auto dry = cli(dir, {"sort", "--dry-run", "--dest", dir / "ro", dir / "src"});
  EXPECT_EQ(dry.exit_code, 1);
  EXPECT_NE(dry.out.find("fails: the destination cannot be written (Read-only file system)"),
            std::string::npos)
      << dry.out;
}

// Without its journal a run could not be undone: it is refused with the
// reason, and goes ahead without undo only when --no-journal asks for that.
TEST_F(Cli, ARunWhoseJournalCannotBeWrittenRunsOnlyWithNoJournal) {
  // A plain file stands where the state folder would have to be, and no folder can be created
  // below a file. Unlike missing permissions, this blocks root too, so the test needs no skip.
  test::write_file(dir / "blocked", "a file where the state folder must go");
  ::setenv("XDG_STATE_HOME", (dir / "blocked").c_str(), 1);
  for (const char* mode : {"--copy", "--move"}) {
    const auto o = cli(dir, {"sort", mode, "--dest", dir / "dest", dir / "src"});
    EXPECT_EQ(o.exit_code, 1) << mode;
    EXPECT_NE(o.err.find("undo will not be possible for this run: the journal cannot be written "
                         "(cannot create the folder " +
                         dir / "blocked"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("--no-journal"), std::string::npos) << o.err;
    EXPECT_TRUE(test::list_tree(dir / "dest").empty()) << mode;
    EXPECT_EQ(test::read_file(dir / "src/one.mp3"), "1");
  }

  // The state folder is still blocked here. The move goes through only because the option gives up
  // the journal, and with it the undo.
  const auto run =
      cli(dir, {"sort", "--move", "--no-journal", "--dest", dir / "dest", dir / "src"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(test::list_tree(dir / "dest"),
            (std::vector<std::string>{"-no artist-/one.mp3", "-no artist-/three.wma",
                                      "-no artist-/two.OGG"}));
  EXPECT_FALSE(test::exists(dir / "src/one.mp3"));

  // With a state folder that can be written, --no-journal still keeps none.
  ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
  // The earlier move emptied the source of its sound files, so a new one is needed for this run to
  // place something.
  test::write_file(dir / "src/four.mp3", "4");
  ASSERT_EQ(cli(dir, {"sort", "--no-journal", "--dest", dir / "dest", dir / "src"}).exit_code, 0);
  EXPECT_TRUE(test::exists(dir / "dest/-no artist-/four.mp3"));
  // The runs command finds no journal at all: the earlier sorts had no usable state folder, and
  // this last one was told to write none.
  EXPECT_NE(cli(dir, {"runs"}).err.find("no run journals"), std::string::npos);

  // A run name that matches nothing counts as wrong usage, code 2, and the message repeats the
  // name.
  const auto unknown = cli(dir, {"undo", "no-such-run.jsonl"});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_NE(unknown.err.find("no-such-run.jsonl"), std::string::npos) << unknown.err;
}

// A run of the tool that stops itself at its second transfer (the test seam
// KESTRUNE_TEST_STOP_AT): an undo from another terminal meanwhile refuses,
// plain undo included, and names the run; the run then finishes whole.
TEST_F(Cli, UndoRefusesWhileTheRunIsStillGoing) {
  // An older run that plain undo must not take instead.
  test::make_dirs(dir / "old");
  // This older run is complete and could be undone. If plain undo skipped the stopped run and took
  // the next one, x.mp3 would vanish from the destination, which is checked below.
  test::write_file(dir / "old/x.mp3", "x");
  ASSERT_EQ(cli(dir, {"sort", "--dest", dir / "dest", dir / "old"}).exit_code, 0);

  const std::string tool = std::string(KESTRUNE_BINARY_DIR) + "/src/cli/kestrune-cli";
  // Writes out pending stdio output before the fork, so the child does not start with a copy of
  // text that the parent is going to print as well.
  std::fflush(nullptr);
  // Forked by hand and not through cli(), which would wait for the end of a run that is meant to
  // stop halfway. The stop setting is made in the child only, so the undo and runs calls of the
  // parent go on without it.
  const pid_t run = ::fork();
  if (run == 0) {
    ::setenv("KESTRUNE_TEST_STOP_AT", "intent:2", 1);
    // The child's output is thrown away: nobody reads it, and it would otherwise mix with the
    // test's own log.
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 1);
    ::dup2(null, 2);
    const std::string dest = dir / "dest", src = dir / "src";
    ::execl(tool.c_str(), tool.c_str(), "sort", "--move", "--dest", dest.c_str(), src.c_str(),
            static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit ends the child at once, without running the exit handlers
    // it inherited from the test process; 127 is the code shells use for a command that was not
    // found.
    _exit(127);
  }
  int status = 0;
  // WUNTRACED makes waitpid return when the child stops, not just when it ends. Without it the
  // call would wait forever, since the stopped tool goes on only after the SIGCONT sent further
  // down. A tool that ran through without stopping is caught by the next check.
  ASSERT_EQ(::waitpid(run, &status, WUNTRACED), run);
  ASSERT_TRUE(WIFSTOPPED(status));

  const auto plain = cli(dir, {"undo"});
  EXPECT_EQ(plain.exit_code, 1);
  EXPECT_NE(plain.err.find("the latest run is still going"), std::string::npos) << plain.err;
  // Both runs are listed with the stopped one on top as the newest. The first word of its line is
  // the name that undo accepts, so the refusal is tested by name as well.
  const auto listed = lines(cli(dir, {"runs"}).out);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_NE(listed[0].find("still going"), std::string::npos) << listed[0];
  const std::string name = listed[0].substr(0, listed[0].find(' '));
  const auto named = cli(dir, {"undo", name});
  EXPECT_EQ(named.exit_code, 1);
  EXPECT_NE(named.err.find("still going"), std::string::npos) << named.err;
  EXPECT_TRUE(test::exists(dir / "dest/-no artist-/x.mp3")) << "the older run was undone";

  ::kill(run, SIGCONT);
  // Without WUNTRACED this time, so it returns when the tool has really ended. The files at the
  // destination are then four: x.mp3 from the older run and the three just moved.
  ASSERT_EQ(::waitpid(run, &status, 0), run);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test::list_tree(dir / "dest").size(), 4u);
  // The same command that was refused before now works on the same run, which shows that the
  // refusal depended only on the run being in progress.
  const auto undo = cli(dir, {"undo"});
  EXPECT_NE(undo.err.find("moved back: 3"), std::string::npos) << undo.err;
  EXPECT_EQ(test::read_file(dir / "src/one.mp3"), "1");
}

// The usual workflow: copy, check, delete the originals. Undo (and its dry
// run) keeps every copy whose original is gone or differs, and says why.
TEST_F(Cli, UndoOfACopyRunKeepsCopiesWhoseOriginalIsGone) {
  // Of the three originals one is then deleted, one changed and one left as it was. Undoing a copy
  // means deleting the copy, which loses nothing only for the third, so one copy is removed and
  // two are kept.
  ASSERT_EQ(cli(dir, {"sort", "--dest", dir / "dest", dir / "src"}).exit_code, 0);
  std::remove((dir / "src/one.mp3").c_str());
  test::write_file(dir / "src/two.OGG", "changed");
  const auto dry = cli(dir, {"undo", "--dry-run"});
  EXPECT_EQ(lines(dry.out).size(), 1u) << dry.out;  // only three.wma: [remove copy]
  EXPECT_NE(dry.err.find(dir / "src/one.mp3: not undone, kept: its original is gone"),
            std::string::npos)
      << dry.err;
  EXPECT_NE(dry.err.find(dir / "src/two.OGG: not undone, kept: its original and this copy differ"),
            std::string::npos)
      << dry.err;
  const auto undo = cli(dir, {"undo"});
  EXPECT_NE(undo.err.find("copies removed: 1"), std::string::npos) << undo.err;
  // The kept copies still have the bytes from the time of the sort: "2" for the file whose
  // original now reads "changed".
  EXPECT_EQ(test::read_file(dir / "dest/-no artist-/one.mp3"), "1");
  EXPECT_EQ(test::read_file(dir / "dest/-no artist-/two.OGG"), "2");
  EXPECT_FALSE(test::exists(dir / "dest/-no artist-/three.wma"));
}

// One row of the table below. The fragments are searched for one by one in stderr, so their order
// does not matter and the wording between them may change.
struct BadUsage {
  std::vector<std::string> args;
  std::vector<std::string> message;  // fragments the error must hold
};

TEST_F(Cli, BadUsageIsExitTwoNamesTheProblemAndTouchesNothing) {
  test::write_file(dir / "afile", "x");
  // Each row has its own mistake, and in many of them the rest of the command is valid. One row
  // names a good source before a missing one: a tool that began work before checking all its
  // arguments would leave one.mp3 in the destination.
  const BadUsage cases[] = {
      {{"frobnicate"}, {"unknown command", "frobnicate"}},
      {{}, {"subcommand"}},
      {{"sort", dir / "src"}, {"no destination"}},
      {{"sort", "--dest", dir / "nowhere", dir / "src"}, {dir / "nowhere", "does not exist"}},
      {{"sort", "--dest", dir / "afile", dir / "src"}, {dir / "afile", "is not a folder"}},
      {{"sort", "--dest", dir / "dest", dir / "src/gone.mp3"},
       {dir / "src/gone.mp3", "does not exist"}},
      {{"sort", "--dest", dir / "dest", dir / "src/one.mp3", dir / "gone"}, {dir / "gone"}},
      {{"sort", "--dest", dir / "dest", "--folder", "colour", dir / "src"},
       {"colour", "artist|album|genre|year"}},
      {{"sort", "--dest", dir / "dest", "--subfolder", "deep", dir / "src"},
       {"deep", "album|year|none"}},
      {{"sort", "--dest", dir / "dest", "--settings", dir / "none.ini", dir / "src"}, {"none.ini"}},
      {{"sort", "--dest", dir / "dest", "--settings", dir / "src", dir / "src"},
       {dir / "src", "is a folder"}},
      {{"sort", "--dest", dir / "dest", "--rename", "--keep-names", dir / "src"},
       {"--rename", "--keep-names"}},
      {{"sort", "--dest", dir / "dest", "--move", "--copy", dir / "src"}, {"--move", "--copy"}},
      {{"sort", "--dest", dir / "dest"}, {"SOURCE"}},
      {{"info"}, {"FILE"}},
      {{"info", "--files-from", dir / "no-list.txt"}, {"no-list.txt"}},
      {{"sort", "--dest", dir / "dest", "--duplicates-to", dir / "dest", dir / "src"},
       {"--duplicates-to", "--move"}},
      {{"sort", "--dest", dir / "dest", "--move", "--duplicates-to", dir / "nowhere", dir / "src"},
       {dir / "nowhere", "is not a folder"}},
      {{"sort", "--dest", dir / "dest", "--find-duplicates", dir / "src"},
       {"--find-duplicates", "--dry-run"}},
      {{"duplicates"}, {"SOURCE"}},
      {{"duplicates", dir / "gone"}, {dir / "gone", "does not exist"}},
  };
  for (const auto& c : cases) {
    // The arguments joined into one string, so a failed check tells which row it came from.
    std::string shown;
    for (const auto& a : c.args) shown += " " + a;
    const auto o = cli(dir, c.args);
    EXPECT_EQ(o.exit_code, 2) << shown;
    for (const auto& fragment : c.message) {
      EXPECT_NE(o.err.find(fragment), std::string::npos) << shown << ": " << o.err;
    }
  }
  // One check after the loop covers all rows, since a file placed or moved by any of them would
  // still show here. The source tree is compared too, because some rows ask for a move.
  EXPECT_TRUE(test::list_tree(dir / "dest").empty());
  EXPECT_EQ(test::list_tree(dir / "src"),
            (std::vector<std::string>{"notes.txt", "one.mp3", "sub/three.wma", "two.OGG"}));
}

TEST_F(Cli, VersionAndHelpNameTheProgramAndTheChoices) {
  // The whole output is compared, so this line has to change together with the tool's version
  // number.
  const auto version = cli(dir, {"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "kestrune-cli 2.21\n");

  // Help was asked for, so it goes to stdout with exit code 0. The choices and the defaults are
  // searched in the text, which ties them to what the other tests rely on: artist first, then
  // year.
  const auto help = cli(dir, {"sort", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("Usage: kestrune-cli sort"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--folder artist|album|genre|year"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("(default artist)"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--subfolder album|year|none"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("(default year)"), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("->"), std::string::npos) << "no internal mapping: " << help.out;
}

TEST_F(Cli, PatternsTheOptionsWillNotUseGetAWarning) {
  struct Case {
    std::vector<std::string> options;
    bool name_warning, album_warning;
  };
  // A file-name pattern matters only when files are renamed, an album pattern only when one of the
  // two folder levels is album. With the default levels, artist and year, it is unused, and either
  // --folder album or --subfolder album is enough to silence the warning.
  const Case cases[] = {
      {{"--name-format", "%t"}, true, false},
      {{"--name-format", "%t", "--rename"}, false, false},
      {{"--album-format", "%a"}, false, true},  // artist, then year: no album folder
      {{"--album-format", "%a", "--subfolder", "album"}, false, false},
      {{"--album-format", "%a", "--folder", "album"}, false, false},
      {{"--album-format", "%a", "--folder", "genre", "--subfolder", "none"}, false, true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"sort", "--dry-run", "--dest", dir / "dest"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(dir / "src/one.mp3");
    const auto o = cli(dir, args);
    EXPECT_EQ(o.exit_code, 0) << o.err;
    // Comparing two bools checks both directions: a missing warning fails the test, and so does
    // one that should not be there.
    EXPECT_EQ(o.err.find("warning: --name-format") != std::string::npos, c.name_warning) << o.err;
    EXPECT_EQ(o.err.find("warning: --album-format") != std::string::npos, c.album_warning) << o.err;
  }
}

// Expects one complete JSON value on each line. Any other line, an empty one included, makes parse
// throw, which GoogleTest reports as a failure of the test. The ordered type keeps the keys as
// printed, where plain nlohmann::json would sort them; the test of the key order depends on that.
std::vector<nlohmann::ordered_json> json_lines(const std::string& out) {
  std::istringstream lines(out);
  std::vector<nlohmann::ordered_json> objects;
  for (std::string line; std::getline(lines, line);) {
    objects.push_back(nlohmann::ordered_json::parse(line));
  }
  return objects;
}

TEST_F(Cli, SortReportsEveryFileNotPlacedAndJsonGivesEveryOutcome) {
  // The genre fallback folder is taken by a file (used at the end); a pipe
  // given as a source exists but cannot be read as a file.
  test::write_file(dir / "dest/-no genre-", "x");
  ASSERT_EQ(::mkfifo((dir / "src/gone.mp3").c_str(), 0600), 0);
  // The same file is given twice on purpose. The first is placed, and the second then meets the
  // copy this very run has made; the pipe fails. So three rows show three different outcomes.
  const auto o = cli(dir, {"sort", "--dest", dir / "dest", "--json", dir / "src/one.mp3",
                           dir / "src/one.mp3", dir / "src/gone.mp3"});
  EXPECT_EQ(o.exit_code, 1) << o.err;
  const auto objects = json_lines(o.out);
  ASSERT_EQ(objects.size(), 3u) << o.out;
  for (const auto& j : objects) {
    // The five keys are in every object whatever the outcome, so a reader of the output need not
    // test for them. The reason is an empty string when there is nothing to say.
    for (const char* key : {"source", "target", "status", "outcome", "reason"}) {
      EXPECT_TRUE(j.contains(key)) << key << " in " << j.dump();
    }
  }
  EXPECT_EQ(objects[0]["source"], dir / "src/one.mp3");
  EXPECT_EQ(objects[0]["target"], dir / "dest/-no artist-/one.mp3");
  EXPECT_EQ(objects[0]["status"], "No Tag");
  EXPECT_EQ(objects[0]["outcome"], "placed");
  EXPECT_EQ(objects[0]["reason"], "");
  EXPECT_EQ(objects[1]["outcome"], "target_exists");
  EXPECT_NE(objects[1]["reason"].get<std::string>().find("already there, identical"),
            std::string::npos);
  EXPECT_EQ(objects[1]["existing"], "identical");
  // Rows are counted from 1 in the messages, so "row 1" is objects[0].
  EXPECT_NE(objects[1]["reason"].get<std::string>().find("row 1"), std::string::npos);
  EXPECT_EQ(objects[2]["outcome"], "failed");
  EXPECT_EQ(objects[2]["path"], dir / "src/gone.mp3");

  // Each file not placed has its line on stderr, with the reason and the path.
  std::istringstream err(o.err);
  // This local vector hides the helper function of the same name until the end of the test, which
  // is why the text is split by hand here.
  std::vector<std::string> lines;
  for (std::string line; std::getline(err, line);) lines.push_back(line);
  // Three lines for the files, the second of them for a target that exists, then the summary and
  // the breakdown of the targets already there.
  ASSERT_EQ(lines.size(), 5u) << o.err;
  // The fixture's "1" is no sound: placed, with a warning.
  EXPECT_EQ(lines[0], dir / "src/one.mp3" + ": placed; not audio: no MPEG frame");
  EXPECT_EQ(lines[1], dir / "src/one.mp3" + ": not placed, already there, identical: " +
                          dir / "dest/-no artist-/one.mp3" +
                          " (placed there in this run from row 1, " + dir / "src/one.mp3" + ")");
  // rfind with position 0 is a test for a prefix. The rest of the line is left open here.
  EXPECT_EQ(
      lines[2].rfind(
          dir / "src/gone.mp3" + ": failed, cannot read the source " + dir / "src/gone.mp3", 0),
      0u)
      << lines[2];
  EXPECT_EQ(lines[3], "placed: 1, target existed: 1, failed: 1 (placed with warnings: 1)");
  EXPECT_EQ(lines[4],
            "already there: identical: 1, same recording with other tags: 0, different: 0");

  // A folder blocked by a file, told without --json too; --verbose prints
  // every file with its status word and target.
  const auto blocked = cli(
      dir, {"sort", "--dest", dir / "dest", "--verbose", "--folder", "genre", dir / "src/two.OGG"});
  // The blocking file was put there before the first sort, which did not touch it because it
  // sorted by artist. The same failure appears twice: on stdout with the status word in front, and
  // on stderr.
  EXPECT_EQ(blocked.exit_code, 1);
  EXPECT_EQ(blocked.out,
            "[No Tag] " + dir / "src/two.OGG" + " -> " + dir / "dest/-no genre-/two.OGG" +
                ": failed, a file stands where a folder must go: " + dir / "dest/-no genre-" +
                "\n");
  EXPECT_NE(
      blocked.err.find(dir / "src/two.OGG" + ": failed, a file stands where a folder must go: " +
                       dir / "dest/-no genre-\n"),
      std::string::npos)
      << blocked.err;
  EXPECT_EQ(test::read_file(dir / "dest/-no genre-"), "x");
}

// Three plans in turn: two sources with one target give exit code 1, a target that already exists
// and a mere warning give 0, and a source that cannot be read gives 1 again.
TEST_F(Cli, DryRunShowsClashesAndWarningsAndExitsOneOnlyForClashesAndFailures) {
  test::write_file(dir / "src/sub/one.mp3", test::silent_mpeg_frames() + "another one");
  test::write_file(dir / "src/ONE.mp3", test::silent_mpeg_frames() + "one in capitals");
  // Two files of one name and a pair alike in case: one clash, one warning
  // on this file system, which tells case apart.
  const auto clash = cli(dir, {"sort", "--dest", dir / "dest", "--dry-run", dir / "src/one.mp3",
                               dir / "src/sub/one.mp3", dir / "src/ONE.mp3"});
  EXPECT_EQ(clash.exit_code, 1) << clash.err;
  std::istringstream out(clash.out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u) << clash.out;
  const std::string target = dir / "dest/-no artist-/one.mp3";
  // The row that wins the shared target says so and names its rival by row and path. It carries a
  // further warning as well, whose text is left open by testing only the start of the line.
  EXPECT_EQ(
      lines[0].rfind(dir / "src/one.mp3" + " -> " + target + "  [clash: same target as row 2 (" +
                         dir / "src/sub/one.mp3" + ") (this one is placed); warning:",
                     0),
      0u)
      << lines[0];
  EXPECT_NE(lines[1].find("[clash: same target as row 1"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("(not placed)"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("[warning: the target differs only in letter case"), std::string::npos)
      << lines[2];
  // The groups overlap: row 1 is to be placed and is also part of the clash. So three sources give
  // 2 to place, rows 1 and 3, and 2 clashes, rows 1 and 2.
  EXPECT_NE(clash.err.find("plan: to place: 2, already there: 0, clashes: 2, failures: 0, "
                           "warnings: 3, in fallback folders: 3"),
            std::string::npos)
      << clash.err;
  EXPECT_TRUE(test::list_tree(dir / "dest").empty());

  // Warnings and targets already there do not fail a plan: every re-run meets them.
  test::make_dirs(dir / "dest/-no artist-");
  test::write_file(dir / "dest/-no artist-/one.mp3", "placed before");
  // Here one target is occupied and the other differs from it only in letter case. The first file
  // will not be placed, the second will, with a warning, and neither makes the plan fail.
  const auto rerun = cli(dir, {"sort", "--dest", dir / "dest", "--dry-run", "--json",
                               dir / "src/one.mp3", dir / "src/ONE.mp3"});
  EXPECT_EQ(rerun.exit_code, 0) << rerun.err;
  const auto objects = json_lines(rerun.out);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]["outcome"], "target_exists");
  EXPECT_EQ(objects[0]["will_place"], false);
  EXPECT_EQ(objects[1]["outcome"], "to_place");
  EXPECT_NE(objects[1]["reason"].get<std::string>().find("warning"), std::string::npos);

  // A failure does: a source that cannot be read.
  ASSERT_EQ(::mkfifo((dir / "src/gone.mp3").c_str(), 0600), 0);
  const auto failure =
      cli(dir, {"sort", "--dest", dir / "dest", "--dry-run", dir / "src/gone.mp3"});
  EXPECT_EQ(failure.exit_code, 1);
  EXPECT_NE(failure.out.find("[fails: cannot read the source]"), std::string::npos) << failure.out;
}

// Renaming files that have no tags keeps their own names, and files with no
// sound in them are placed but said to be no audio: in the dry run's lines
// and JSON notes, and in the run's warnings.
TEST_F(Cli, UntaggedFilesKeepTheirNamesAndFilesWithoutSoundAreSaidToBeNoAudio) {
  const std::string song = dir / "src/Unknown Artist - Unknown Title.MP3";
  // Silent MPEG frames make this real audio without tags. It therefore gets only the warning about
  // its name, while three.wma, which holds no sound, gets two.
  test::write_file(song, test::silent_mpeg_frames());
  const std::string kept = "keeps its own name: no title to name it";
  const std::vector<std::string> rename = {"sort",     "--dest", dir / "dest",  "--rename",
                                           "--folder", "year",   "--subfolder", "none"};
  // Takes the first list by value, so the shared base arguments stay unchanged and each call
  // starts from them again.
  const auto with = [&](std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };

  const auto dry = cli(dir, with(rename, {"--dry-run", song, dir / "src/sub/three.wma"}));
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  EXPECT_EQ(dry.out, song + " -> " + dir / "dest/-no year-/Unknown Artist - Unknown Title.MP3" +
                         "  [warning: " + kept + "]\n" + dir / "src/sub/three.wma" + " -> " +
                         dir / "dest/-no year-/three.wma" +
                         "  [warning: not audio: no ASF header; warning: " + kept + "]\n");
  // Counts rows, not messages: the two files carry three warnings between them, one and two, and
  // the total is 2.
  EXPECT_NE(dry.err.find("warnings: 2"), std::string::npos) << dry.err;
  // A placeholder without a value is a mistake in the pattern, not in a file, so it is told on
  // stderr for the plan. The check after it makes sure that the earlier dry run, without the
  // faulty pattern, did not say it.
  const auto slip = cli(dir, with(rename, {"--name-format", "%n %x", "--dry-run", song}));
  EXPECT_NE(slip.err.find("plan: warning: the file-name pattern holds %x, which stands for no "
                          "value\n"),
            std::string::npos)
      << slip.err;
  EXPECT_EQ(dry.err.find("stands for no value"), std::string::npos) << dry.err;
  // The notes hold more than warnings: the fallback folder is mentioned without the warning
  // prefix, and the file is still to be placed.
  const auto json = json_lines(cli(dir, with(rename, {"--dry-run", "--json", song})).out);
  ASSERT_EQ(json.size(), 1u);
  EXPECT_EQ(json[0]["notes"],
            nlohmann::ordered_json::array({"warning: " + kept, "fallback folder: -no year-"}));
  EXPECT_EQ(json[0]["will_place"], true);

  // A text file named directly is placed, although a folder scan would pass over it. The run words
  // its warnings with "placed;" in front, where the plan said "warning:".
  const auto run = cli(dir, with(rename, {"--json", song, dir / "src/notes.txt"}));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const auto placed = json_lines(run.out);
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0]["warnings"], nlohmann::ordered_json::array({"placed; " + kept}));
  EXPECT_EQ(placed[1]["warnings"],
            nlohmann::ordered_json::array(
                {"placed; not read: no reader takes files of this ending", "placed; " + kept}));
  EXPECT_EQ(test::list_tree(dir / "dest"),
            (std::vector<std::string>{"-no year-/Unknown Artist - Unknown Title.MP3",
                                      "-no year-/notes.txt"}));
  EXPECT_NE(run.err.find("(placed with warnings: 2)"), std::string::npos) << run.err;
}

// Names made for Windows and the spelling of folders already there, asked for
// on a destination that needs neither: off, the names are as always and the
// folder already there is a warning; on, from the options or the settings
// file, the plan and the run follow them.
TEST_F(Cli, WindowsNamesAndMatchExistingFromOptionsOrTheSettingsFile) {
  test::make_dirs(dir / "dest/Marrow Lane");
  test::make_dirs(dir / "in");
  // Windows reserves the name NUL whatever the ending and does not take a folder name ending in a
  // dot, so this one file needs both changes. The second artist differs from the folder already
  // there only in its capitals.
  test::write_file(dir / "in/nul.mp3", test::with_id3v1("R.E.M.", "1991"));
  test::write_file(dir / "in/dust.mp3", test::with_id3v1("marrow lane", "2004"));
  const std::string nul = dir / "in/nul.mp3", dust = dir / "in/dust.mp3";
  const auto off = cli(dir, {"sort", "--dest", dir / "dest", "--dry-run", nul, dust});
  EXPECT_EQ(off.exit_code, 0) << off.err;
  EXPECT_EQ(off.out, nul + " -> " + dir / "dest/R.E.M./1991/nul.mp3\n" + dust + " -> " +
                         dir / "dest/marrow lane/2004/dust.mp3" +
                         "  [warning: a folder differing only in letter case is already there: " +
                         dir / "dest/Marrow Lane]\n");
  EXPECT_EQ(off.err.find("Windows"), std::string::npos) << off.err;

  // The same two sources with both options on: R.E.M. becomes R.E.M_ and nul.mp3 becomes nul_.mp3,
  // while marrow lane takes the spelling of the folder that exists.
  const auto on = cli(dir, {"sort", "--dest", dir / "dest", "--windows-names", "--match-existing",
                            "--dry-run", "--verbose", nul, dust});
  EXPECT_EQ(on.exit_code, 0) << on.err;
  EXPECT_EQ(on.out, "[Tag OK] " + nul + " -> " + dir / "dest/R.E.M_/1991/nul_.mp3" +
                        "  [warning: changed so that Windows can open it: R.E.M. -> R.E.M_; "
                        "warning: changed so that Windows can open it: nul.mp3 -> nul_.mp3]\n" +
                        "[Tag OK] " + dust + " -> " + dir / "dest/Marrow Lane/2004/dust.mp3" +
                        "  [into the folder already there: " + dir / "dest/Marrow Lane]\n");
  EXPECT_NE(on.err.find("plan: names suit Windows, as asked"), std::string::npos) << on.err;
  // One warning in the count although the first file shows two, as the count goes by rows. Going
  // into a folder already there is a note and not a warning, so the second row adds nothing.
  EXPECT_NE(on.err.find("warnings: 1,"), std::string::npos) << on.err;
  EXPECT_TRUE(test::list_tree(dir / "dest").empty());

  // The destination is still free of files after the two dry runs, so this run meets no earlier
  // targets and must arrive at the paths the plan gave with the options.
  test::write_file(dir / "k.ini", "[Settings]\nWindowsNames=1\nMatchExisting=1\n");
  const auto run =
      cli(dir, {"sort", "--settings", dir / "k.ini", "--dest", dir / "dest", nul, dust});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(test::list_tree(dir / "dest"),
            (std::vector<std::string>{"Marrow Lane/2004/dust.mp3", "R.E.M_/1991/nul_.mp3"}));
}

TEST_F(Cli, InfoPrintsOneJsonObjectPerFileWithTheKeysInTheRecordsOrder) {
  const auto o = cli(
      dir, {"info", test::source_path("samples/mp3/cbr96_id3v11_only.mp3"), dir / "src/notes.txt"});
  EXPECT_EQ(o.exit_code, 0) << "an untagged file is no error: " << o.err;
  const auto objects = json_lines(o.out);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]["FileName"], test::source_path("samples/mp3/cbr96_id3v11_only.mp3"));
  EXPECT_EQ(objects[0]["TagFound"], true);
  // A file that no tag reader handles gives an object with Result false and empty fields. It is
  // not an error, unlike a file that cannot be opened.
  EXPECT_EQ(objects[1]["Result"], false);
  EXPECT_EQ(objects[1]["Artist"], "");
  // Iterating an ordered object gives the keys as they were printed. The comparison covers names
  // and order together, so a key added, dropped or moved in the output must be changed here too.
  std::vector<std::string> keys;
  for (const auto& [key, value] : objects[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "FileName", "TagFound", "Artist", "Title", "Album", "Comment", "Year",
                      "Genre", "Track", "Bitrate", "SampleRate", "DurationText", "DurationSeconds",
                      "Result", "AlbumArtist", "Compilation", "Disc", "DiscTotal"}));
  EXPECT_EQ(objects[0]["Compilation"], false);
  EXPECT_EQ(objects[0]["Disc"], "") << "an ID3v1 tag holds no disc number";
}

TEST_F(Cli, InfoExitsOneWhenAFileCannotBeOpened) {
  test::write_file(dir / "locked.mp3", "x");
  ::chmod((dir / "locked.mp3").c_str(), 0);
  // The two certain cases: a path that does not exist and a folder where a file is expected. The
  // file without permissions joins them only when the user running the test really cannot read it.
  std::vector<std::string> unreadable = {dir / "src/gone.mp3", dir / "src"};
  // Root reads a file without permissions all the same.
  if (::access((dir / "locked.mp3").c_str(), R_OK) != 0) unreadable.push_back(dir / "locked.mp3");
  for (const auto& path : unreadable) {
    // The readable file comes first and the bad one second. Both still give an object, so a caller
    // can match output lines to names, and only the exit code and stderr tell of the trouble.
    const auto o = cli(dir, {"info", dir / "src/one.mp3", path});
    EXPECT_EQ(o.exit_code, 1) << path;
    EXPECT_NE(o.err.find(path), std::string::npos) << o.err;
    EXPECT_EQ(json_lines(o.out).size(), 2u) << "every file still gets its line";
  }
}

TEST_F(Cli, InfoReadsTheNamesOfAListAfterThoseOnTheCommandLine) {
  // One name a line, kept byte for byte (blanks included); empty lines skipped.
  test::write_file(dir / "src/a b.mp3", "x");
  test::write_file(dir / "list.txt", dir / "src/a b.mp3" + "\n\n" + dir / "src/two.OGG" + "\n");
  // The name with a blank must come through whole, and the empty line in the list must not become
  // a name. So the result has three entries and not four, with the one from the command line
  // first.
  const auto o = cli(dir, {"info", dir / "src/one.mp3", "--files-from", dir / "list.txt"});
  EXPECT_EQ(o.exit_code, 0) << o.err;
  std::istringstream lines(o.out);
  std::vector<std::string> names;
  for (std::string line; std::getline(lines, line);) {
    names.push_back(nlohmann::json::parse(line)["FileName"]);
  }
  EXPECT_EQ(names, (std::vector<std::string>{dir / "src/one.mp3", dir / "src/a b.mp3",
                                             dir / "src/two.OGG"}));

  // Nothing to read, or a list that cannot be read: a usage error.
  EXPECT_EQ(cli(dir, {"info"}).exit_code, 2);
  const auto missing = cli(dir, {"info", "--files-from", dir / "no-list.txt"});
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_NE(missing.err.find("no-list.txt"), std::string::npos) << missing.err;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again: "a/a" with "a" to "aa" gives "aa/aa" and ends. The searched text must not be
// empty, because an empty one matches at every position and the loop would never finish.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The plans of the samples recorded before the album options existed
// (tests/fixtures/record_plans.py), each with its settings; the sources in
// the recorded order.
struct RecordedPlan {
  // The text keeps the recorded output untouched, with SAMPLES/ and DEST/ in place of real
  // folders, because it is compared as a whole.
  std::string name, text;
  // The sources have their real paths filled in, ready to be passed to the tool. Their order is
  // part of the expectation, since the output follows it.
  std::vector<std::string> args, sources;
};
std::vector<RecordedPlan> recorded_plans() {
  const std::string plans = test::source_path("tests/fixtures/expected/plans/");
  std::vector<RecordedPlan> out;
  // The element is copied out by auto, which matters because the parsed document is a temporary
  // that ends with this statement.
  const auto configs = nlohmann::json::parse(test::read_file(plans + "configs.json"))["configs"];
  for (const auto& [name, args] : configs.items()) {
    RecordedPlan p{name, test::read_file(plans + name + ".jsonl"), {}, {}};
    for (const auto& a : args) p.args.push_back(a.get<std::string>());
    for (const auto& j : json_lines(p.text)) {
      // The sources are not stored separately but read back from the recorded lines, so the list
      // cannot drift apart from the plan it belongs to.
      p.sources.push_back(
          replaced(j["source"].get<std::string>(), "SAMPLES/", test::source_path("samples/")));
    }
    out.push_back(std::move(p));
  }
  return out;
}

// Every file and folder below root (but the state folder), with its bytes.
std::map<std::string, std::string> tree_of(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    // Cuts off the root and the slash after it: with root /t/x the entry /t/x/in/a becomes in/a.
    // The root must therefore be given without a trailing slash.
    const std::string rel = e.path().string().substr(root.size() + 1);
    // Compares only the start of the relative path, which also leaves out everything below the
    // state folder. Any other top-level name that begins with "state" or a dot would be left out
    // the same way, so tests should not use one.
    if (rel.rfind("state", 0) == 0 || rel.rfind(".", 0) == 0) continue;
    // Folders get an entry too, so an empty folder that was left behind or not made again shows up
    // when two snapshots are compared.
    out[rel] = e.is_directory() ? std::string("<folder>") : test::read_file(e.path().string());
  }
  return out;
}

// Files already there, told apart; duplicates put aside in a move with
// --duplicates-to, as the dry run says beforehand, then undone. Two copies of
// one rip in two folders share a target: the second goes aside after the
// first is placed. A copy re-tagged by kid3-cli meets the original at its
// target; a different file of that name stays where it is.
TEST_F(Cli, DuplicatesToPutsAsideWhatTheDryRunSaysAndUndoTakesItBack) {
  const auto fixture = [](const char* name) {
    return test::read_file(test::source_path(std::string("tests/fixtures/audio_pairs/") + name));
  };
  test::make_dirs(dir / "in/a");
  test::make_dirs(dir / "in/b/deep");
  test::make_dirs(dir / "dups");
  test::write_file(dir / "in/a/song.mp3", fixture("mp3_cbr.mp3"));
  test::write_file(dir / "in/b/song.mp3", fixture("mp3_cbr.mp3"));
  test::write_file(dir / "in/b/deep/kid3.mp3", fixture("mp3_kid3.mp3"));
  test::write_file(dir / "in/c.ogg", fixture("ogg_vorbis.ogg"));
  // The files already there: the original of the re-tagged copy under its
  // name, and another song under the Ogg file's name.
  const auto planned =
      json_lines(cli(dir, {"sort", "--dest", dir / "dest", "--dry-run", "--json", dir / "in"}).out);
  ASSERT_EQ(planned.size(), 4u);
  // The targets are taken from this first plan instead of being written out here. The files
  // planted next then lie exactly where the tool will want to put its own.
  std::map<std::string, std::string> target;
  for (const auto& j : planned) target[j["source"]] = j["target"];
  const std::string kid3_target = target[dir / "in/b/deep/kid3.mp3"];
  const std::string ogg_target = target[dir / "in/c.ogg"];
  test::make_dirs(std::string(folder_of(kid3_target)));
  test::make_dirs(std::string(folder_of(ogg_target)));
  test::write_file(kid3_target, fixture("mp3_cbr.mp3"));
  test::write_file(ogg_target, fixture("ogg_vorbis_reencoded.ogg"));
  // Taken after the last file is planted. Both the dry run and the undo at the end are measured
  // against it.
  const auto before = tree_of(dir.path());

  const std::vector<std::string> move = {"sort",   "--dest",          dir / "dest", "--move",
                                         "--json", "--duplicates-to", dir / "dups", dir / "in"};
  std::vector<std::string> dry = move;
  // Goes in before the last element, because that one is the source folder. Everything else is the
  // command of the real run, so plan and run differ in this one option.
  dry.insert(dry.end() - 1, "--dry-run");
  const auto plan = cli(dir, dry);
  EXPECT_EQ(plan.exit_code, 0) << "a clash settled by putting aside blocks nothing: " << plan.err;
  EXPECT_EQ(tree_of(dir.path()), before);
  std::map<std::string, nlohmann::ordered_json> by_source;
  for (const auto& j : json_lines(plan.out)) by_source[j["source"]] = j;
  const auto& kid3 = by_source[dir / "in/b/deep/kid3.mp3"];
  EXPECT_EQ(kid3["outcome"], "target_exists");
  EXPECT_EQ(kid3["existing"], "same_audio");
  // Below the duplicates folder a file keeps its path relative to the source folder given:
  // in/b/deep/kid3.mp3 goes to dups/b/deep/kid3.mp3.
  EXPECT_EQ(kid3["aside"], dir / "dups/b/deep/kid3.mp3");
  const auto& ogg = by_source[dir / "in/c.ogg"];
  EXPECT_EQ(ogg["existing"], "different");
  EXPECT_FALSE(ogg.contains("aside"));
  // Of the two copies of one rip, the one listed later (in the order the
  // folder scan gives) goes aside.
  std::string first = dir / "in/a/song.mp3", second = dir / "in/b/song.mp3";
  // The order in which a folder scan lists a and b is not fixed. The positions in the printed plan
  // tell which came first, and the names are swapped to fit.
  if (plan.out.find(second) < plan.out.find(first)) std::swap(first, second);
  EXPECT_EQ(by_source[first]["outcome"], "to_place");
  EXPECT_EQ(by_source[first]["notes"].size(), 1u) << "no clash left: " << by_source[first].dump();
  EXPECT_EQ(by_source[second]["outcome"], "target_exists");
  EXPECT_EQ(by_source[second]["existing"], "identical");
  // Both endings have the same length, so cutting at the length of "a/song.mp3" works for either
  // file: for in/b/song.mp3 it leaves b/song.mp3.
  const std::string second_aside =
      dir / "dups/" + second.substr(second.size() - std::string("a/song.mp3").size());
  EXPECT_EQ(by_source[second]["aside"], second_aside);
  EXPECT_NE(plan.err.find("plan: into the duplicates folder: 2"), std::string::npos) << plan.err;

  const auto run = cli(dir, move);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  for (const auto& j : json_lines(run.out)) {
    const auto& p = by_source[j["source"]];
    // A missing key counts as an empty string on both sides. Files that are not put aside are
    // therefore compared as well, and one put aside without notice would fail.
    EXPECT_EQ(j.value("aside", ""), p.value("aside", "")) << j.dump();
    if (j["outcome"] == "target_exists") {
      EXPECT_EQ(j["existing"], p["existing"]) << j.dump();
    }
  }
  // Sorted because the copy set aside may be the one from a or from b, and the listing comes back
  // in sorted order.
  std::vector<std::string> aside = {second_aside.substr((dir / "dups/").size()), "b/deep/kid3.mp3"};
  std::sort(aside.begin(), aside.end());
  EXPECT_EQ(test::list_tree(dir / "dups"), aside);
  EXPECT_EQ(test::read_file(dir / "in/c.ogg"), fixture("ogg_vorbis.ogg"));
  EXPECT_NE(run.err.find(dir / "in/c.ogg: not placed, a different file of that name is already "
                               "there: " +
                         ogg_target),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("moved into the duplicates folder: 2, stayed: 0"), std::string::npos)
      << run.err;

  const auto undo = cli(dir, {"undo"});
  EXPECT_EQ(undo.exit_code, 0) << undo.err;
  // Three files moved: one song to its target and two into the duplicates folder. The Ogg file
  // never left its place, so there is nothing to take back for it.
  EXPECT_NE(undo.err.find("moved back: 3"), std::string::npos) << undo.err;
  EXPECT_EQ(tree_of(dir.path()), before);
}

// The duplicates command prints the groups of the listed files and changes
// nothing; among the committed samples, all distinct recordings, it finds none.
TEST_F(Cli, DuplicatesPrintsTheGroupsAndFindsNoneAmongTheSamples) {
  const auto fixture = [](const char* name) {
    return test::source_path(std::string("tests/fixtures/audio_pairs/") + name);
  };
  // Files before the folders below them: the order of the list is fixed.
  test::make_dirs(dir / "lib/x/y");
  // Four files, three of one recording: two with the same bytes and one with other tags. The
  // re-encoded c.mp3 is compared too but belongs to no group, as its audio data differs.
  test::write_file(dir / "lib/a.mp3", test::read_file(fixture("mp3_cbr.mp3")));
  test::write_file(dir / "lib/x/a.mp3", test::read_file(fixture("mp3_cbr.mp3")));
  test::write_file(dir / "lib/x/y/b.mp3", test::read_file(fixture("mp3_id3v24.mp3")));
  test::write_file(dir / "lib/c.mp3", test::read_file(fixture("mp3_reencoded.mp3")));
  const auto before = tree_of(dir.path());
  const auto text = cli(dir, {"duplicates", dir / "lib"});
  EXPECT_EQ(text.exit_code, 0) << text.err;
  EXPECT_EQ(text.out, dir / "lib/a.mp3\n  identical: " + dir / "lib/x/a.mp3" +
                          "\n  same recording with other tags: " + dir / "lib/x/y/b.mp3" + "\n");
  EXPECT_NE(text.err.find("groups: 1, the same recording as an earlier file: 2 (identical: 1, "
                          "same recording with other tags: 1), files compared: 4"),
            std::string::npos)
      << text.err;
  const auto json = cli(dir, {"duplicates", "--json", dir / "lib"});
  const auto groups = json_lines(json.out);
  ASSERT_EQ(groups.size(), 1u);
  // The first file of a group is marked as such, and the others state how they relate to it, in
  // the order of the listing.
  EXPECT_EQ(groups[0]["files"][0]["same"], "first");
  EXPECT_EQ(groups[0]["files"][2]["same"], "same_audio");
  EXPECT_EQ(groups[0]["audio_hash"].get<std::string>().size(), 32u);
  EXPECT_EQ(tree_of(dir.path()), before);

  const auto samples = cli(dir, {"duplicates", "--more-formats", test::source_path("samples")});
  EXPECT_EQ(samples.exit_code, 0) << samples.err;
  EXPECT_EQ(samples.out, "");
  EXPECT_NE(samples.err.find("groups: 0,"), std::string::npos) << samples.err;

  // In a dry run, every file after the first of its group is marked.
  const auto dry = cli(dir, {"sort", "--dest", dir / "dest", "--dry-run", "--find-duplicates",
                             "--json", dir / "lib"});
  // A file without the mark gives an empty string. That covers the first of the group as well as
  // c.mp3, which stands alone.
  std::map<std::string, std::string> marked;
  for (const auto& j : json_lines(dry.out)) marked[j["source"]] = j.value("same_recording_as", "");
  EXPECT_EQ(marked[dir / "lib/a.mp3"], "");
  EXPECT_EQ(marked[dir / "lib/x/a.mp3"], dir / "lib/a.mp3");
  EXPECT_EQ(marked[dir / "lib/x/y/b.mp3"], dir / "lib/a.mp3");
  EXPECT_EQ(marked[dir / "lib/c.mp3"], "");
  EXPECT_NE(dry.err.find("plan: the same recording as an earlier file in the list: 2"),
            std::string::npos)
      << dry.err;
}

// With every album option off, the plans of the samples are the recorded
// ones, byte for byte, and a run puts each file at its planned target.
TEST_F(Cli, WithTheAlbumOptionsOffPlansAndTargetsAreAsRecorded) {
  const auto plans = recorded_plans();
  ASSERT_EQ(plans.size(), 5u);
  // The switches are all 0, but the two entries holding names are filled in. They must have no
  // effect while the option they belong to is off.
  test::write_file(dir / "off.ini",
                   "[Settings]\nKeepAlbums=0\nVariousArtists=Compilations\nTheLast=0\n"
                   "PruneSources=0\nCompanions=0\nCompanionNames=*.mp3\n");
  for (const RecordedPlan& plan : plans) {
    SCOPED_TRACE(plan.name);
    // Guards against a recording that is empty or cut short, which the tool could match without
    // having shown anything.
    ASSERT_GT(plan.sources.size(), 60u);
    // The positions count: the destination is element 2, and the two options after it are elements
    // 3 and 4. The real run further down erases those two and overwrites element 2, so a new
    // argument has to go behind them.
    std::vector<std::string> args = {"sort", "--dest", dir / "dest", "--dry-run", "--json"};
    args.insert(args.end(), plan.args.begin(), plan.args.end());
    args.insert(args.end(), plan.sources.begin(), plan.sources.end());
    const auto o = cli(dir, args);
    // Puts the placeholders back for the temporary and the sample folder, after which the output
    // must equal the recorded text to the last byte.
    EXPECT_EQ(replaced(replaced(o.out, dir / "dest/", "DEST/"), test::source_path("samples/"),
                       "SAMPLES/"),
              plan.text);
    // The same with a settings file that names every album option off.
    std::vector<std::string> with_file = args;
    // Inserted right after the command word, into a copy, so the positions in the original list
    // stay valid for the run below.
    with_file.insert(with_file.begin() + 1, {"--settings", dir / "off.ini"});
    EXPECT_EQ(cli(dir, with_file).out, o.out);

    // The run: each file the plan places is where the plan said.
    args.erase(args.begin() + 3, args.begin() + 5);
    // A new destination for each plan, since files left by the plan before would otherwise be
    // reported as targets that exist.
    test::TempDir dest;
    args[2] = dest.path();
    const auto run = cli(dir, args);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> planned;
    for (const auto& j : json_lines(plan.text)) {
      // Sources that lose a clash also have a target in the plan, but no file of their own will
      // stand there, so only those to be placed are counted.
      if (j["will_place"].get<bool>()) {
        planned.push_back(replaced(j["target"].get<std::string>(), "DEST/", ""));
      }
    }
    std::sort(planned.begin(), planned.end());
    EXPECT_EQ(test::list_tree(dest.path()), planned);
  }
}

// Albums kept together, companion files and pruning from the command line:
// the dry run says where each goes, the move does it, JSON gives an object
// for each folder, and undo takes it all back.
TEST_F(Cli, AlbumOptionsSortMoveAndUndoAFolderOfRips) {
  const std::string sets = test::source_path("tests/fixtures/album_sets/");
  const std::string rips = dir / "rips";
  for (const char* f : {"guest_track/01.mp3", "guest_track/02.mp3", "guest_track/04.mp3",
                        "tcmp_only/01.mp3", "tcmp_only/02.mp3", "tcmp_only/03.mp3"}) {
    const std::string set(f);
    // Puts a folder level in between: guest_track/01.mp3 goes to rips/guest_track/disc/01.mp3.
    // Pruning then has two folders to remove for each album, one inside the other.
    const std::string to =
        rips + "/" + set.substr(0, set.find('/')) + "/disc/" + set.substr(set.find('/') + 1);
    test::make_dirs(std::string(folder_of(to)));
    test::write_file(to, test::read_file(sets + set));
  }
  test::write_file(rips + "/guest_track/disc/cover.jpg", test::read_file(sets + "cover.jpg"));
  test::write_file(rips + "/tcmp_only/disc/album.cue", "FILE \"01.mp3\" MP3\n");
  const auto before = test::tree_with_bytes(rips);
  // Shared by the plan and the real run, so the two cannot differ in an option by accident. The
  // source folder is added last in both.
  const std::vector<std::string> options = {
      "sort",           "--dest", dir / "dest",      "--subfolder", "album",
      "--album-format", "%a",     "--album-artist",  "--the-last",  "--various-artists",
      "Compilations",   "--move", "--prune-sources", "--companions"};
  std::vector<std::string> dry = options;
  dry.insert(dry.end(), {"--dry-run", "--verbose", rips});
  const auto plan = cli(dir, dry);
  EXPECT_EQ(plan.exit_code, 0) << plan.err;
  EXPECT_NE(plan.out.find("rips/guest_track/disc/04.mp3 -> " + dir / "dest" +
                          "/Lanterns, The/Salt Road/04.mp3"),
            std::string::npos)
      << plan.out;
  EXPECT_NE(plan.out.find("rips/guest_track/disc/cover.jpg: goes with its album to " +
                          dir / "dest/Lanterns, The/Salt Road/"),
            std::string::npos)
      << plan.out;
  EXPECT_NE(plan.out.find("the emptied folder goes: " + rips + "/tcmp_only"), std::string::npos)
      << plan.out;
  // Two companion files, the cover and the cue sheet, and four folders: the disc folder and the
  // album folder of each of the two sets.
  EXPECT_NE(plan.err.find("plan: companion files to place: 2, emptied folders to remove: 4"),
            std::string::npos)
      << plan.err;
  EXPECT_EQ(test::tree_with_bytes(rips), before);

  std::vector<std::string> run = options;
  run.insert(run.end(), {"--json", rips});
  const auto moved = cli(dir, run);
  EXPECT_EQ(moved.exit_code, 0) << moved.err;
  // One set goes under its album artist, with the article moved behind the name, and the other
  // under the name given for various artists. Each companion file lies beside the tracks of its
  // own album.
  EXPECT_EQ(test::list_tree(dir / "dest"),
            (std::vector<std::string>{
                "Compilations/Night Drive/01.mp3", "Compilations/Night Drive/02.mp3",
                "Compilations/Night Drive/03.mp3", "Compilations/Night Drive/album.cue",
                "Lanterns, The/Salt Road/01.mp3", "Lanterns, The/Salt Road/02.mp3",
                "Lanterns, The/Salt Road/04.mp3", "Lanterns, The/Salt Road/cover.jpg"}));
  EXPECT_TRUE(test::exists(rips)) << "the folder given stays";
  EXPECT_TRUE(test::tree_with_bytes(rips).empty());
  std::vector<nlohmann::ordered_json> folders;
  // File objects and folder objects share the output. The "folder" key tells them apart.
  for (const auto& j : json_lines(moved.out)) {
    if (j.contains("folder")) folders.push_back(j);
  }
  ASSERT_EQ(folders.size(), 2u) << moved.out;
  for (const auto& f : folders) {
    ASSERT_EQ(f["companions"].size(), 1u);
    EXPECT_EQ(f["companions"][0]["outcome"], "placed");
    EXPECT_EQ(f["companions_stay"], "");
    EXPECT_EQ(f["pruned"].size(), 2u) << "the disc folder, then the album's";
  }
  EXPECT_NE(moved.err.find("companion files placed: 2, stayed: 0, emptied folders removed: 4"),
            std::string::npos)
      << moved.err;

  const auto undone = cli(dir, {"undo"});
  EXPECT_EQ(undone.exit_code, 0) << undone.err;
  EXPECT_NE(undone.err.find("emptied folders made again: 4"), std::string::npos) << undone.err;
  // Compares contents as well as names, so the companion files must be back in their old folders
  // too, not only the tracks.
  EXPECT_EQ(test::tree_with_bytes(rips), before);
  EXPECT_TRUE(test::list_tree(dir / "dest").empty());
}

TEST_F(Cli, AlbumOptionsTheSettingsWillNotUseGetAWarning) {
  struct Case {
    std::vector<std::string> options;
    const char* warning;  // nullptr: none
  };
  // The rows come in pairs: an option alone, which has no effect and is warned about, then the
  // same option with the one that puts it to use.
  const Case cases[] = {
      {{"--various-artists", "VA"}, "--various-artists is not used"},
      {{"--various-artists", "VA", "--album-artist"}, nullptr},
      {{"--prune-sources"}, "--prune-sources is not used"},
      {{"--prune-sources", "--move"}, nullptr},
      {{"--companion-names", "*.jpg"}, "--companion-names is not used"},
      {{"--companion-names", "*.jpg", "--companions"}, nullptr},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"sort", "--dry-run", "--dest", dir / "dest"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(dir / "src/one.mp3");
    const auto o = cli(dir, args);
    EXPECT_EQ(o.exit_code, 0) << o.err;
    // Any warning on stderr counts, not only the expected one, so the second row of a pair must be
    // quiet altogether. The plan's summary word "warnings:" does not match, because the s stands
    // before the colon.
    EXPECT_EQ(o.err.find("warning:") != std::string::npos, c.warning != nullptr) << o.err;
    if (c.warning) {
      EXPECT_NE(o.err.find(c.warning), std::string::npos) << o.err;
    }
  }
  const auto help = cli(dir, {"sort", "--help"});
  for (const char* option : {"--album-artist", "--various-artists", "--the-last", "--prune-sources",
                             "--companions", "--companion-names", "%A", "%d"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
}

// Names from standard input are answered one at a time, as they come: each
// line is printed before the next name is sent (a list in a file or on the
// command line is read ahead; a pipe fed by a person or a program must not
// wait for names that are not there yet).
TEST_F(Cli, InfoAnswersEachNameFromStandardInputBeforeTheNext) {
  // One pipe for each direction; index 0 is the end to read from and index 1 the end to write to.
  int to_cli[2], from_cli[2];
  ASSERT_EQ(::pipe(to_cli), 0);
  ASSERT_EQ(::pipe(from_cli), 0);
  const std::string program = std::string(KESTRUNE_BINARY_DIR) + "/src/cli/kestrune-cli";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(to_cli[0], 0);
    ::dup2(from_cli[1], 1);
    // After dup2 the child needs only its standard descriptors. If it kept the writing end of its
    // own input open, it would never see the end of that input and would not finish.
    for (const int fd : {to_cli[0], to_cli[1], from_cli[0], from_cli[1]}) ::close(fd);
    ::execl(program.c_str(), program.c_str(), "info", "--files-from", "-", nullptr);
    _exit(127);
  }
  ::close(to_cli[0]);
  ::close(from_cli[1]);
  FILE* answers = ::fdopen(from_cli[0], "r");
  for (const std::string name : {"src/one.mp3", "src/two.OGG", "src/sub/three.wma"}) {
    const std::string line = dir / name + "\n";
    // Written straight to the descriptor, so the name leaves at once and does not sit in a buffer
    // while the test waits for the answer.
    ASSERT_EQ(::write(to_cli[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    // A tool that read ahead would wait for the next name and answer nothing.
    pollfd ready{from_cli[0], POLLIN, 0};
    // Poll looks at the descriptor, not at the buffer of the stream that reads from it. That works
    // because the tool gives one line for each name, so the buffer is empty again before the next
    // round. On a timeout the child is killed and collected first, since FAIL leaves the test.
    if (::poll(&ready, 1, 10000) != 1) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      FAIL() << "no line for " << name << " within 10 s";
    }
    char buf[4096];
    ASSERT_NE(std::fgets(buf, sizeof buf, answers), nullptr) << name;
    EXPECT_EQ(nlohmann::json::parse(buf)["FileName"], dir / name);
  }
  ::close(to_cli[1]);
  // The tool's input was closed just before, so it should end without another line. The read
  // returns null once the tool has closed its output, which also requires that the parent has
  // given up its own copy of the writing end.
  char rest[16];
  EXPECT_EQ(std::fgets(rest, sizeof rest, answers), nullptr);
  std::fclose(answers);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Stands outside the fixture, since the script brings its own sources. Everything it writes is
// steered into one temporary folder through the working folder and TMPDIR, and the display
// variables are removed so that the result is the same on a desktop.
TEST(RunSh, WithoutADisplaySaysSoAndRunsTheDemoIntoAFreshFolder) {
  // The demo part of run.sh on the tree already built: no second build.
  test::TempDir tmp;
  const std::string cmd =
      "cd " + quote(tmp.path()) + " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM" +
      " KESTRUNE_BUILD_DIR=" + quote(KESTRUNE_BINARY_DIR) + " TMPDIR=" + quote(tmp.path()) + " " +
      quote(test::source_path("run.sh")) + " >" + quote(tmp / "out") + " 2>" + quote(tmp / "err") +
      " </dev/null";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  const std::string out = test::read_file(tmp / "out");
  EXPECT_EQ(WEXITSTATUS(status), 0) << out << test::read_file(tmp / "err");
  EXPECT_TRUE(out.starts_with("No display")) << out;
  // "demo instead." has 13 characters, so its position plus 13 is the newline after it. That being
  // the first newline of the whole output means the notice takes exactly one line.
  EXPECT_EQ(out.find('\n'), out.find("demo instead.\n") + 13) << "one line says so: " << out;

  std::vector<std::string> demo;
  // The captured out and err files lie in the same temporary folder, so only entries with the
  // demo's prefix are taken.
  for (const auto& entry : test::list_tree(tmp.path())) {
    if (entry.starts_with("kestrune-demo.")) demo.push_back(entry);
  }
  ASSERT_FALSE(demo.empty()) << "nothing sorted into a fresh folder below TMPDIR";
  // The rest of the folder's name is not known beforehand, so it is cut from the first path found,
  // up to the first slash.
  const std::string folder = demo.front().substr(0, demo.front().find('/'));
  // The dry run names each target, the copy places them, the tree and the
  // summary follow, in that order.
  const auto dry = out.find("samples/mp3/cbr96_id3v11_only.mp3 -> " + tmp / folder +
                            "/Marrow Lane/2012/cbr96_id3v11_only.mp3");
  // The newline at the front ties the artist folder to the start of a line, so the path inside the
  // dry run's output cannot match.
  const auto tree = out.find(
      "\nMarrow Lane/\n"
      "    2009/\n"
      "        mpeg2_22050hz_cbr64_id3v23_latin1.mp3\n"
      "    2012/\n"
      "        cbr96_id3v11_only.mp3\n");
  // The number comes from the files found on disk, so the summary has to agree with what was
  // really placed.
  const auto summary =
      out.find("placed: " + std::to_string(demo.size()) + ", target existed: 0, failed: 0");
  EXPECT_NE(dry, std::string::npos) << out;
  EXPECT_NE(tree, std::string::npos) << out;
  EXPECT_NE(summary, std::string::npos) << out;
  // The order alone would not be enough: a text that is not found gives npos, the largest value,
  // and would pass as coming later. The three checks above rule that out.
  EXPECT_LT(dry, tree);
  EXPECT_LT(tree, summary);
  // The sample is at its target and still at its source, so the demo copied it and did not move
  // it.
  EXPECT_TRUE(test::exists(tmp / (folder + "/Marrow Lane/2012/cbr96_id3v11_only.mp3")));
  EXPECT_TRUE(test::exists(test::source_path("samples/mp3/cbr96_id3v11_only.mp3")));
}

}  // namespace
}  // namespace kestrune
