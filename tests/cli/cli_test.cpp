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

  const auto moved = cli(dir, {"sort", "--dest", dir / "dest", "--move", "--folder", "year",
                               dir / "src/one.mp3"});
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
  for (const char* key : {"FileName", "Artist", "Title", "Album", "Comment", "Year", "Genre",
                          "Track", "Bitrate", "SampleRate", "DurationText", "DurationSeconds",
                          "TagFound", "Result"}) {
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
