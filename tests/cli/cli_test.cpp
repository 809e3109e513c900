// kestrune-cli driven as a subprocess on temporary trees.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "support/test_support.h"

namespace kestrune {
namespace {

struct Output {
  int exit_code;
  std::string out, err;
};

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

Output cli(const test::TempDir& dir, const std::vector<std::string>& args) {
  std::string cmd = quote(std::string(KESTRUNE_BINARY_DIR) + "/src/cli/kestrune-cli");
  for (const auto& a : args) cmd += " " + quote(a);
  cmd += " >" + quote(dir / ".out") + " 2>" + quote(dir / ".err") + " </dev/null";
  const int status = std::system(cmd.c_str());
  Output o{WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::read_file(dir / ".out"),
           test::read_file(dir / ".err")};
  std::remove((dir / ".out").c_str());
  std::remove((dir / ".err").c_str());
  return o;
}

class Cli : public testing::Test {
 protected:
  void SetUp() override {
    test::make_dirs(dir / "src/sub");
    test::make_dirs(dir / "dest");
    test::write_file(dir / "src/one.mp3", "1");
    test::write_file(dir / "src/two.OGG", "2");
    test::write_file(dir / "src/notes.txt", "n");
    test::write_file(dir / "src/sub/three.wma", "3");
  }
  test::TempDir dir;
};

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
  const auto again = cli(dir, {"sort", "--dest", dir / "dest", dir / "src"});
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_NE(again.err.find("placed: 0, target existed: 3"), std::string::npos) << again.err;
  EXPECT_EQ(test::read_file(dir / "dest/-no artist-/one.mp3"), "1");
}

TEST_F(Cli, MoveWithOptionsAndDryRunChangesNothing) {
  const auto dry = cli(dir, {"sort", "--dest", dir / "dest", "--move", "--folder", "year",
                             "--subfolder", "none", "--dry-run", dir / "src/one.mp3"});
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  EXPECT_EQ(dry.out, dir / "src/one.mp3" + " -> " + dir / "dest/-no year-/one.mp3\n");
  EXPECT_TRUE(test::list_tree(dir / "dest").empty());
  EXPECT_TRUE(test::exists(dir / "src/one.mp3"));

  const auto moved =
      cli(dir, {"sort", "--dest", dir / "dest", "--move", "--folder", "year", dir / "src/one.mp3"});
  EXPECT_EQ(moved.exit_code, 0) << moved.err;
  EXPECT_EQ(test::list_tree(dir / "dest"), std::vector<std::string>{"-no year-/one.mp3"});
  EXPECT_FALSE(test::exists(dir / "src/one.mp3"));
}

TEST_F(Cli, SettingsFileGivesTheDefaults) {
  test::write_file(dir / "k.ini", "[Settings]\nFolderIndex=2\nCopyFiles=0\n");
  const auto o = cli(dir, {"sort", "--dest", dir / "dest", "--settings", dir / "k.ini",
                           dir / "src/sub/three.wma"});
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(test::list_tree(dir / "dest"), std::vector<std::string>{"-no genre-/three.wma"});
  EXPECT_FALSE(test::exists(dir / "src/sub/three.wma"));
}

TEST_F(Cli, FailuresAndBadUsageGiveNonZeroExits) {
  const auto missing = cli(dir, {"sort", "--dest", dir / "dest", dir / "src/gone.mp3"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("failed: 1"), std::string::npos) << missing.err;

  for (const auto& args : std::vector<std::vector<std::string>>{
           {"sort", "--dest", dir / "nowhere", dir / "src"},
           {"sort", dir / "src"},
           {"sort", "--dest", dir / "dest", "--folder", "colour", dir / "src"},
           {"sort", "--dest", dir / "dest", "--settings", dir / "none.ini", dir / "src"},
           {"frobnicate"}}) {
    const auto o = cli(dir, args);
    EXPECT_EQ(o.exit_code, 2) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    EXPECT_FALSE(o.err.empty());
  }
  EXPECT_TRUE(test::list_tree(dir / "dest").empty());
}

// Standard output as one JSON object per line.
std::vector<nlohmann::json> json_lines(const std::string& out) {
  std::istringstream lines(out);
  std::vector<nlohmann::json> objects;
  for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line));
  return objects;
}

TEST_F(Cli, SortReportsEveryFileNotPlacedAndJsonGivesEveryOutcome) {
  // The genre fallback folder is taken by a file (used at the end).
  test::write_file(dir / "dest/-no genre-", "x");
  const auto o = cli(dir, {"sort", "--dest", dir / "dest", "--json", dir / "src/one.mp3",
                           dir / "src/one.mp3", dir / "src/gone.mp3"});
  EXPECT_EQ(o.exit_code, 1) << o.err;
  const auto objects = json_lines(o.out);
  ASSERT_EQ(objects.size(), 3u) << o.out;
  for (const auto& j : objects) {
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
  EXPECT_NE(objects[1]["reason"].get<std::string>().find("a file of that name is already there"),
            std::string::npos);
  EXPECT_NE(objects[1]["reason"].get<std::string>().find("row 1"), std::string::npos);
  EXPECT_EQ(objects[2]["outcome"], "failed");
  EXPECT_EQ(objects[2]["path"], dir / "src/gone.mp3");

  // Each file not placed has its line on stderr, with the reason and the path.
  std::istringstream err(o.err);
  std::vector<std::string> lines;
  for (std::string line; std::getline(err, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u) << o.err;
  EXPECT_EQ(lines[0], dir / "src/one.mp3" + ": not placed, a file of that name is already there: " +
                          dir / "dest/-no artist-/one.mp3" +
                          " (placed there in this run from row 1, " + dir / "src/one.mp3" + ")");
  EXPECT_EQ(
      lines[1].rfind(
          dir / "src/gone.mp3" + ": failed, cannot read the source " + dir / "src/gone.mp3", 0),
      0u)
      << lines[1];
  EXPECT_EQ(lines[2], "placed: 1, target existed: 1, failed: 1");

  // A folder blocked by a file, told without --json too; --verbose prints
  // every file with its status word and target.
  const auto blocked = cli(
      dir, {"sort", "--dest", dir / "dest", "--verbose", "--folder", "genre", dir / "src/two.OGG"});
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

TEST_F(Cli, DryRunShowsClashesAndWarningsAndExitsOneOnlyForClashesAndFailures) {
  test::write_file(dir / "src/sub/one.mp3", "another one");
  test::write_file(dir / "src/ONE.mp3", "one in capitals");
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
  EXPECT_NE(clash.err.find("plan: to place: 2, already there: 0, clashes: 2, failures: 0, "
                           "warnings: 3, in fallback folders: 3"),
            std::string::npos)
      << clash.err;
  EXPECT_TRUE(test::list_tree(dir / "dest").empty());

  // Warnings and targets already there do not fail a plan: every re-run meets them.
  test::make_dirs(dir / "dest/-no artist-");
  test::write_file(dir / "dest/-no artist-/one.mp3", "placed before");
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
  const auto failure =
      cli(dir, {"sort", "--dest", dir / "dest", "--dry-run", dir / "src/gone.mp3"});
  EXPECT_EQ(failure.exit_code, 1);
  EXPECT_NE(failure.out.find("[fails: cannot read the source]"), std::string::npos) << failure.out;
}

TEST_F(Cli, InfoPrintsOneJsonObjectPerFile) {
  const auto o = cli(dir, {"info", dir / "src/one.mp3", dir / "src/notes.txt"});
  EXPECT_EQ(o.exit_code, 0);
  std::istringstream lines(o.out);
  std::string line;
  std::vector<nlohmann::json> objects;
  while (std::getline(lines, line)) objects.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]["FileName"], dir / "src/one.mp3");
  EXPECT_EQ(objects[1]["Result"], false);
  EXPECT_EQ(objects[1]["Artist"], "");
  for (const char* key :
       {"FileName", "Artist", "Title", "Album", "Comment", "Year", "Genre", "Track", "Bitrate",
        "SampleRate", "DurationText", "DurationSeconds", "TagFound", "Result"}) {
    EXPECT_TRUE(objects[0].contains(key)) << key;
  }
}

TEST_F(Cli, InfoReadsTheNamesOfAListAfterThoseOnTheCommandLine) {
  // One name a line, kept byte for byte (blanks included); empty lines skipped.
  test::write_file(dir / "src/a b.mp3", "x");
  test::write_file(dir / "list.txt", dir / "src/a b.mp3" + "\n\n" + dir / "src/two.OGG" + "\n");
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

}  // namespace
}  // namespace kestrune
