/*
 * Checks how tag values and settings become a target path, and what then happens on disk. The
 * pattern functions and the value cleaning are tested on strings alone. The planning step is
 * tested on made-up paths, where folder levels, fallbacks, shortening and the kept own name are
 * decided. The last group runs real copies and moves in temporary folders and compares the
 * outcome, the reported problem and the files left behind. Most tests change one settings object
 * step by step, so an expectation often depends on the assignments above it.
 */
#include "sorting/placement.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace kestrune {
namespace {

// Fixes track, title and bitrate so that a test passes only the four values that can choose a
// folder. Expected names with "03" or "River" come from here.
PlacementValues values(std::string artist, std::string album, std::string genre, std::string year) {
  PlacementValues v;
  v.Artist = std::move(artist);
  v.Album = std::move(album);
  v.Genre = std::move(genre);
  v.Year = std::move(year);
  v.Track = "03";
  v.Title = "River";
  v.Bitrate = "128";
  return v;
}

// Cuts the destination off by its length, so the "/dest/" given to the plan and the one measured
// here must stay the same text, trailing separator included. The default source is called
// song.mp3, the name seen in most expectations.
std::string relative_target(const PlacementValues& v, const SettingsValues& s,
                            const std::string& source = "/music/in/song.mp3") {
  const auto plan = plan_placement(source, "/dest/", v, s);
  return plan.target_path.substr(std::string("/dest/").size());
}

// One combination of modes. As the table shows, folder modes 0 to 3 take artist, album pattern,
// genre and year; subfolder mode 0 adds the album pattern, 1 the year and 2 nothing.
struct FolderCase {
  int folder_mode;
  int subfolder_mode;
  PlacementValues values;
  const char* expected;
};

TEST(PlanPlacement, FolderAndSubfolderModesWithFallbacks) {
  const auto full = values("Alpha", "Blue", "Jazz", "1999");
  // A missing main value gives its "-no ...-" folder and ends the path there: mode 0 with
  // subfolder 1 and no artist yields "-no artist-/song.mp3", although the year is known. A missing
  // subfolder value still keeps the main folder, as in "Alpha/-no year-". A missing album replaces
  // the whole pattern result, so no "1999 - " with nothing behind it appears.
  const FolderCase cases[] = {
      {0, 0, full, "Alpha/1999 - Blue/song.mp3"},
      {0, 1, full, "Alpha/1999/song.mp3"},
      {0, 2, full, "Alpha/song.mp3"},
      {0, 7, full, "Alpha/song.mp3"},  // an unknown subfolder mode adds nothing
      {0, 1, values("", "Blue", "Jazz", "1999"), "-no artist-/song.mp3"},
      {0, 0, values("Alpha", "", "Jazz", "1999"), "Alpha/-no album-/song.mp3"},
      {0, 1, values("Alpha", "Blue", "Jazz", ""), "Alpha/-no year-/song.mp3"},
      {1, 1, full, "1999 - Blue/song.mp3"},  // album mode: no subfolder
      {1, 0, values("Alpha", "", "Jazz", "1999"), "-no album-/song.mp3"},
      {2, 0, full, "Jazz/1999 - Blue/song.mp3"},
      {2, 1, values("Alpha", "Blue", "", "1999"), "-no genre-/song.mp3"},
      {3, 1, full, "1999/1999/song.mp3"},
      {3, 0, values("Alpha", "Blue", "Jazz", ""), "-no year-/song.mp3"},
      {9, 1, full, "song.mp3"},  // an unknown folder mode builds no folder
  };
  for (const auto& c : cases) {
    // Built anew for each case, so that only the two modes differ from the defaults.
    SettingsValues s;
    s.FolderIndex = c.folder_mode;
    s.SubFolderIndex = c.subfolder_mode;
    EXPECT_EQ(relative_target(c.values, s), c.expected)
        << "folder " << c.folder_mode << " subfolder " << c.subfolder_mode;
  }
}

TEST(PlanPlacement, AlbumPatternEmptyOrWithSeparatorsNamesLevels) {
  SettingsValues s;
  s.SubFolderIndex = 0;
  s.FormatString = "";
  // An empty pattern adds no level at all, rather than an empty one that would leave two
  // separators in a row.
  EXPECT_EQ(relative_target(values("Alpha", "Blue", "", "1999"), s), "Alpha/song.mp3");
  // From here on the pattern alone makes the folders, so with it still empty the file lies
  // directly in the destination.
  s.FolderIndex = 1;
  EXPECT_EQ(relative_target(values("Alpha", "Blue", "", "1999"), s), "song.mp3");
  s.FormatString = "%y\\%a";  // typed on Windows
  // Both kinds of slash split the pattern into levels: "%y\%a" becomes "1999", then "Blue".
  EXPECT_EQ(relative_target(values("Alpha", "Blue", "", "1999"), s), "1999/Blue/song.mp3");
  s.FormatString = "%i/%a";
  EXPECT_EQ(relative_target(values("Alpha", "Blue", "", "1999"), s), "Alpha/Blue/song.mp3");
}

TEST(PlanPlacement, RenamingKeepsTheSourceExtensionInItsOwnCase) {
  SettingsValues s;
  s.SubFolderIndex = 2;
  s.ChangeFileName = true;
  const auto v = values("Alpha", "Blue", "", "1999");
  EXPECT_EQ(relative_target(v, s, "/in/song.MP3"), "Alpha/03 Blue - River.MP3");
  // The dot in the folder "in.d" must not be taken for the start of an extension; the search for
  // one has to stop at the last separator.
  EXPECT_EQ(relative_target(v, s, "/in.d/noext"), "Alpha/03 Blue - River");
  s.FormatFileName = "";  // names nothing: the file keeps its own name
  EXPECT_EQ(relative_target(v, s, "/in/song.mp3"), "Alpha/song.mp3");
  s.FormatFileName = "%n/%t";  // a separator in the name pattern makes a level
  EXPECT_EQ(relative_target(v, s, "/in/song.mp3"), "Alpha/03/River.mp3");
}

// A built name without a letter or digit (before the extension) would name
// every untagged file alike and lose the name it had: the file keeps that.
TEST(PlanPlacement, RenamingThatNamesNothingKeepsTheFilesOwnName) {
  // The test for a usable name looks at the last level only: "%n/%t" with track "00" and no title
  // keeps "00" as a folder, while the file below it gets its own name back. Zeros alone do not
  // name a file, but "00 Go" passes because of its letters.
  const struct {
    const char* pattern;
    const char* title;
    const char* track;
    const char* expected;  // below the destination
    bool kept;
  } cases[] = {
      {"%n %a - %t", "", "", "Unknown Artist - Unknown Title.MP3", true},  // "  - "
      {"", "River", "03", "Unknown Artist - Unknown Title.MP3", true},     // empty pattern
      {"%t", "_", "", "Unknown Artist - Unknown Title.MP3", true},         // a title "?" cleaned
      {"%t", "\xE2\x80\x94 \xE3\x80\x82", "", "Unknown Artist - Unknown Title.MP3", true},  // — 。
      {"(%n) %t", "...", "", "Unknown Artist - Unknown Title.MP3", true},
      {"%n/%t", "", "", "Unknown Artist - Unknown Title.MP3", true},  // an empty level goes too
      {"%n - %t", "", "07", "07 - .MP3", false},                      // a digit names it
      {"%n %a - %t", "", "00", "Unknown Artist - Unknown Title.MP3", true},  // track 0 is none
      {"%n/%t", "", "00", "00/Unknown Artist - Unknown Title.MP3", true},
      {"%n %t", "Go", "00", "00 Go.MP3", false},
      {"%t", "\xC3\xA9t\xC3\xA9", "", "\xC3\xA9t\xC3\xA9.MP3", false},  // letters beyond ASCII
      {"%t", "\xE6\x97\xA5", "", "\xE6\x97\xA5.MP3", false},
      {"%t", "\xE2\x99\xAA", "", "\xE2\x99\xAA.MP3", false},  // a symbol is a name too
      {"%t", "\xFF", "", "\xFF.MP3", false},                  // so are bytes not UTF-8
  };
  for (const auto& c : cases) {
    SettingsValues s;
    s.FolderIndex = 9;  // no folder: the name alone
    s.ChangeFileName = true;
    s.FormatFileName = c.pattern;
    // Artist, album and the other fields stay empty, so "%n %a - %t" without title and track
    // leaves just blanks and a dash.
    PlacementValues v;
    v.Title = c.title;
    v.Track = c.track;
    const auto plan = plan_placement("/in/Unknown Artist - Unknown Title.MP3", "/dest/", v, s);
    EXPECT_EQ(plan.target_path, std::string("/dest/") + c.expected) << c.pattern << " " << c.title;
    // The flag is checked apart from the path, since a caller can tell from it that the pattern
    // was not used for the name.
    EXPECT_EQ(plan.kept_own_name, c.kept) << c.pattern << " " << c.title;
  }
  // Keeping the names is no renaming: with it off, nothing is kept.
  SettingsValues off;
  EXPECT_FALSE(plan_placement("/in/a.mp3", "/dest/", PlacementValues{}, off).kept_own_name);
}

TEST(Patterns, PlaceholdersThatStandForNoValueAreFoundOnce) {
  // Expected placeholders stand in the order of their first appearance, without repeats, and
  // letter case tells them apart: "%x", "%X" and a second "%x" give two entries. In "%%y" the
  // first percent sign is text and "%y" is a known placeholder.
  const struct {
    const char* pattern;
    bool file_name;
    std::vector<std::string> unknown;
  } cases[] = {
      {"%n %a - %t", true, {}},
      {"%n %a - %t", false, {"%n", "%t"}},  // track and title name files only
      {"%y - %x (%X) %x", false, {"%x", "%X"}},
      {"100% %", true, {}},  // a percent sign before no letter is text
      {"%%y", false, {}},
      {"%", true, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unknown_placeholders(c.pattern, c.file_name), c.unknown) << c.pattern;
  }
}

TEST(PlanPlacement, NothingClimbsOutOfTheDestination) {
  SettingsValues s;
  s.SubFolderIndex = 0;
  s.FormatString = "%a";
  // Values are cleaned before placement, but dots alone survive cleaning.
  EXPECT_EQ(relative_target(values("..", "..", "", ""), s), "__/__/song.mp3");
  // A level of dots alone gets one '_' for each dot, whatever their number, so "..." turns into
  // "___" and not only the two special names "." and ".." are changed.
  EXPECT_EQ(relative_target(values(".", "...", "", ""), s), "_/___/song.mp3");
  s.FormatString = "../../%a";  // a pattern that tries to climb
  // The pattern is split first and each level is then treated by itself: "..", ".." and "x" become
  // "__", "__" and "x" below the artist folder "A".
  EXPECT_EQ(relative_target(values("A", "x", "", ""), s), "A/__/__/x/song.mp3");
  s.ChangeFileName = true;
  s.FormatFileName = "..";  // names nothing: the file keeps its own name
  EXPECT_EQ(relative_target(values("A", "x", "", ""), s, "/in/noext"), "A/__/__/x/noext");
  s.FormatFileName = "%t/..";  // a level of dots from the name pattern
  // Here "River" is a level and ".." the name. The name holds no letter or digit, so the file's
  // own name takes its place instead of "__".
  EXPECT_EQ(relative_target(values("A", "x", "", ""), s, "/in/noext"), "A/__/__/x/River/noext");
}

TEST(PlanPlacement, DestinationWithoutSeparatorGetsOneAndLongNamesAreShortened) {
  SettingsValues s;
  s.SubFolderIndex = 2;
  const auto plan = plan_placement("/in/a.mp3", "/dest", values("Alpha", "", "", ""), s);
  EXPECT_EQ(plan.target_path, "/dest/Alpha/a.mp3");

  // 200 two-byte characters: 400 bytes, cut at a character boundary.
  std::string artist;
  for (int i = 0; i < 200; ++i) artist += "\xc3\xa9";
  s.ChangeFileName = true;
  s.FormatFileName = "%i";
  const auto long_plan = plan_placement("/in/a.flac", "/d/", values(artist, "", "", ""), s);
  // A size check that stops the test on failure, because the lines below read the first level.
  ASSERT_EQ(long_plan.levels.size(), 1u);
  EXPECT_LE(long_plan.levels[0].size(), 255u);
  // Each character takes two bytes, so an odd size would mean that the cut left half of one
  // behind.
  EXPECT_EQ(long_plan.levels[0].size() % 2, 0u);
  EXPECT_LE(long_plan.file_name.size(), 255u);
  // The limit of 255 bytes covers name and extension together: ".flac" takes 5, which leaves at
  // most 250 for the artist text before it.
  EXPECT_EQ(long_plan.file_name.substr(long_plan.file_name.size() - 5), ".flac");
}

// A name as placement will create it, from the album pattern (a level) and
// from the file-name pattern (the name; the source has no extension to add).
struct CutCase {
  const char* what;
  std::string pattern;
  // Kept apart from the file name because the two are cut differently. For 254 dots and a two-byte
  // letter (256 bytes), the level loses the letter, is left with dots and becomes 254 times '_'.
  // The file name keeps its ending of dot and letter (3 bytes) and shortens the dots before it to
  // 252, which makes 255.
  std::string level;
  std::string file_name;
};

// Repeats a piece of any length, which the character-filling string constructor cannot do for
// characters of several bytes.
std::string times(std::size_t n, std::string_view piece) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(PlanPlacement, ShortenedNamesStayBelowTheDestinationThroughBothPatterns) {
  const std::string stray(300, '\x80');  // continuation bytes that start no character
  // The limit is 255 bytes. "a" and 63 four-byte characters make 253, and one more would make 257.
  // The 254 letters "b" with two bytes of an unfinished character make 256; a cut at 255 would
  // leave its lead byte, so the cut goes before it. The last pattern is built with an explicit
  // length, as its zero byte would otherwise end it after two dots.
  const CutCase cases[] = {
      {"dots then stray bytes keep their bytes, never cut back to \"..\"", "..." + stray,
       "..." + std::string(252, '\x80'), "..." + std::string(252, '\x80')},
      {"stray bytes alone are cut where they stand, never to nothing", stray,
       std::string(255, '\x80'), std::string(255, '\x80')},
      {"a cut that leaves dots only makes them '_'", times(254, ".") + "\xc3\xa9", times(254, "_"),
       times(252, ".") + ".\xc3\xa9"},
      {"a four-byte character is not split", "a" + times(100, "\xf0\x9f\x8e\xb5"),
       "a" + times(63, "\xf0\x9f\x8e\xb5"), "a" + times(63, "\xf0\x9f\x8e\xb5")},
      {"a lead byte without its continuation bytes is cut before", times(254, "b") + "\xe2\x82",
       times(254, "b"), times(254, "b")},
      {"a zero byte would end the path early", std::string("..\0x", 4), ".._x", ".._x"},
  };
  for (const auto& c : cases) {
    SettingsValues album;
    // Album mode makes the pattern the single folder level, with no artist folder above it.
    album.FolderIndex = 1;
    album.FormatString = c.pattern;
    const auto as_level = plan_placement("/in/noext", "/dest", values("A", "x", "", ""), album);
    EXPECT_EQ(as_level.levels, std::vector<std::string>{c.level}) << c.what;
    EXPECT_EQ(as_level.target_path, "/dest/" + c.level + "/noext") << c.what;

    SettingsValues name;
    name.FolderIndex = 9;  // no folder: the name lies directly in the destination
    name.ChangeFileName = true;
    name.FormatFileName = c.pattern;
    const auto as_name = plan_placement("/in/noext", "/dest", values("A", "x", "", ""), name);
    EXPECT_TRUE(as_name.levels.empty()) << c.what;
    EXPECT_EQ(as_name.file_name, c.file_name) << c.what;
    EXPECT_EQ(as_name.target_path, "/dest/" + c.file_name) << c.what;
  }
}

TEST(Patterns, StepsRunInOrderAndInsertedTextIsSearchedOnlyByLaterSteps) {
  // The two builders take their values in different orders: the album one has artist, album, year,
  // genre, while the file-name one has title, track, year, album from its second value on. All are
  // strings, so a swap would compile.
  EXPECT_EQ(BuildAlbumFolderName("%y - %a", "Alpha", "Blue", "1999", "", "", ""), "1999 - Blue");
  EXPECT_EQ(BuildFileName("%n %a - %t", "", "River", "03", "", "Blue", "", "", ""),
            "03 Blue - River");
  // The artist step inserts "%y", which the later year step replaces.
  EXPECT_EQ(BuildAlbumFolderName("%i %y", "A%y", "", "1999", "", "", ""), "A1999 1999");
  // The year step inserts "%i", which no later step looks for.
  EXPECT_EQ(BuildAlbumFolderName("%y", "Art", "", "%i", "", "", ""), "%i");
  // A year holding "%y" is not searched again by its own step.
  EXPECT_EQ(BuildFileName("%y", "", "", "", "%y", "", "", "", ""), "%y");
  // Case matters and unknown placeholders stay.
  EXPECT_EQ(BuildFileName("%T %x %%t", "", "River", "", "", "", "", "", ""), "%T %x %River");
  EXPECT_EQ(BuildAlbumFolderName("%g %b %c", "", "", "", "Jazz", "192", "live"), "Jazz 192 live");
}

TEST(Patterns, ValuesHoldingPlaceholdersCannotMultiplyWithoutBound) {
  // Each value holds the placeholder of the next step: 100 x 100 x 100 x 100
  // bytes (100 MB) if nothing bounded the growth.
  const auto built = BuildAlbumFolderName("%y - %a", "", times(100, "%y"), times(100, "%g"),
                                          times(100, "%c"), "", std::string(100, 'x'));
  // The result is cut at 64 KiB. The first "%y" becomes 100 times "%g", then 10,000 times "%c",
  // then 1,000,000 times 'x', all ahead of the " - " in the pattern. The part that is kept
  // therefore consists of 'x' alone.
  EXPECT_EQ(built, std::string(64 * 1024, 'x'));
}

// Each forbidden or control character becomes one '_', so the length stays the same. Blanks and
// dots at the end and bytes beyond ASCII pass unchanged.
TEST(CleanValue, ReplacesForbiddenAndControlCharacters) {
  EXPECT_EQ(CleanValue("AC/DC"), "AC_DC");
  EXPECT_EQ(CleanValue("Live: Berlin"), "Live_ Berlin");
  EXPECT_EQ(CleanValue("\\/:?*\"<>|"), "_________");
  // The length 5 must be given, or the string would end at the zero byte and the test would check
  // "a" alone.
  EXPECT_EQ(CleanValue(std::string("a\0b\x1f\x7f", 5)), "a_b__");
  EXPECT_EQ(CleanValue(" trailing. \xc3\xa9"), " trailing. \xc3\xa9");
  EXPECT_EQ(CleanValue(""), "");
}

// Gives each test its own source file and an empty destination. With subfolder mode 1 and these
// values the target is "Alpha/1999/song.mp3", the path that most of the tests spell out. Files are
// copied unless a test turns that off.
class PlaceFileOnDisk : public testing::Test {
 protected:
  void SetUp() override {
    test::make_dirs(dir / "in");
    test::make_dirs(dir / "dest");
    source = dir / "in/song.mp3";
    test::write_file(source, "music bytes");
    settings.SubFolderIndex = 1;
  }
  test::TempDir dir;
  std::string source;
  SettingsValues settings;
  PlacementValues v = values("Alpha", "Blue", "", "1999");
};

TEST_F(PlaceFileOnDisk, CopiesIntoCreatedLevelsAndKeepsTheSource) {
  const auto r = PlaceFile(source, dir / "dest/", v, settings);
  EXPECT_EQ(r.outcome, PlaceOutcome::Placed);
  EXPECT_EQ(test::read_file(dir / "dest/Alpha/1999/song.mp3"), "music bytes");
  EXPECT_TRUE(test::exists(source));
  // The listing names files and not the folders made on the way, so it also shows that no second
  // file, such as a partial copy, was left behind.
  EXPECT_EQ(test::list_tree(dir / "dest"), std::vector<std::string>{"Alpha/1999/song.mp3"});
}

TEST_F(PlaceFileOnDisk, CopyOntoAnExistingTargetChangesNothing) {
  test::make_dirs(dir / "dest/Alpha/1999");
  test::write_file(dir / "dest/Alpha/1999/song.mp3", "older");
  const auto r = PlaceFile(source, dir / "dest/", v, settings);
  EXPECT_EQ(r.outcome, PlaceOutcome::TargetExists);
  EXPECT_EQ(r.problem, PlaceProblem::TargetExists);
  EXPECT_EQ(r.problem_path, dir / "dest/Alpha/1999/song.mp3");
  EXPECT_EQ(test::read_file(dir / "dest/Alpha/1999/song.mp3"), "older");
  EXPECT_EQ(test::read_file(source), "music bytes");
  EXPECT_EQ(test::list_tree(dir / "dest"), std::vector<std::string>{"Alpha/1999/song.mp3"});
}

TEST_F(PlaceFileOnDisk, MoveOntoAnExistingTargetLeavesBoth) {
  // Turns the same call into a move. Here a mistake would cost more than in a copy, as either the
  // older target or the source could be lost.
  settings.CopyFiles = false;
  test::make_dirs(dir / "dest/Alpha/1999");
  test::write_file(dir / "dest/Alpha/1999/song.mp3", "older");
  EXPECT_EQ(PlaceFile(source, dir / "dest/", v, settings).outcome, PlaceOutcome::TargetExists);
  EXPECT_EQ(test::read_file(dir / "dest/Alpha/1999/song.mp3"), "older");
  EXPECT_EQ(test::read_file(source), "music bytes");
}

TEST_F(PlaceFileOnDisk, MoveRemovesTheSource) {
  settings.CopyFiles = false;
  EXPECT_EQ(PlaceFile(source, dir / "dest/", v, settings).outcome, PlaceOutcome::Placed);
  EXPECT_FALSE(test::exists(source));
  EXPECT_EQ(test::read_file(dir / "dest/Alpha/1999/song.mp3"), "music bytes");
}

TEST_F(PlaceFileOnDisk, MissingSourceFailsAndOnlyCreatesTheFolders) {
  const auto r = PlaceFile(dir / "in/gone.mp3", dir / "dest/", v, settings);
  EXPECT_EQ(r.outcome, PlaceOutcome::Failed);
  EXPECT_EQ(r.problem, PlaceProblem::SourceUnreadable);
  EXPECT_EQ(r.problem_path, dir / "in/gone.mp3");
  EXPECT_FALSE(r.message.empty());
  // Folders are made before the source is opened, so they may remain after the failure; the
  // listing shows files only and is therefore empty.
  EXPECT_TRUE(test::list_tree(dir / "dest").empty());
}

TEST_F(PlaceFileOnDisk, FileInThePlaceOfALevelIsNamedAndNothingBelowIsTried) {
  test::make_dirs(dir / "dest");
  test::write_file(dir / "dest/Alpha", "a file");
  const auto r = PlaceFile(source, dir / "dest/", v, settings);
  EXPECT_EQ(r.outcome, PlaceOutcome::Failed);
  EXPECT_EQ(r.problem, PlaceProblem::LevelBlocked);
  // The path reported is the level that is in the way, not the full target, so that a user can be
  // pointed to the entry to remove.
  EXPECT_EQ(r.problem_path, dir / "dest/Alpha");
  EXPECT_EQ(test::read_file(dir / "dest/Alpha"), "a file");
}

TEST_F(PlaceFileOnDisk, AnEmptyFileNamePatternKeepsTheFilesOwnName) {
  settings.ChangeFileName = true;
  settings.FormatFileName = "";
  test::write_file(dir / "in/noext", "no extension");
  const auto r = PlaceFile(dir / "in/noext", dir / "dest/", v, settings);
  EXPECT_EQ(r.outcome, PlaceOutcome::Placed);
  EXPECT_TRUE(r.kept_name);
  EXPECT_EQ(r.target_path, dir / "dest/Alpha/1999/noext");
  // This is the offset in the target path where the part below the destination starts, so it
  // counts the trailing separator too.
  EXPECT_EQ(r.below_destination, (dir / "dest/").size());
  EXPECT_EQ(test::read_file(dir / "dest/Alpha/1999/noext"), "no extension");
}

TEST_F(PlaceFileOnDisk, MissingDestinationIsNeverCreated) {
  const auto r = PlaceFile(source, dir / "nowhere/", v, settings);
  EXPECT_EQ(r.outcome, PlaceOutcome::Failed);
  EXPECT_EQ(r.problem, PlaceProblem::LevelNotMade);
  // Levels are made one at a time from the destination down. The first one fails because its
  // parent is missing, so it is the one reported and the destination itself stays absent.
  EXPECT_EQ(r.problem_path, dir / "nowhere/Alpha");
  EXPECT_FALSE(r.message.empty());
  EXPECT_FALSE(test::exists(dir / "nowhere"));
  EXPECT_TRUE(test::exists(source));
}

TEST_F(PlaceFileOnDisk, SettingsAreReadAtEachCall) {
  EXPECT_EQ(PlaceFile(source, dir / "dest/", v, settings).outcome, PlaceOutcome::Placed);
  // The second call goes to "1999/song.mp3": folder mode 3 takes the year and subfolder mode 2
  // adds nothing. The first call had to be a copy, or there would be no source left to move.
  settings.FolderIndex = 3;
  settings.SubFolderIndex = 2;
  settings.CopyFiles = false;
  EXPECT_EQ(PlaceFile(source, dir / "dest/", v, settings).outcome, PlaceOutcome::Placed);
  EXPECT_EQ(test::list_tree(dir / "dest"),
            (std::vector<std::string>{"1999/song.mp3", "Alpha/1999/song.mp3"}));
  EXPECT_FALSE(test::exists(source));
}

// A run keeps the folders it made; a file placed later into one that has gone
// meanwhile, or that a file now stands in, fares as if nothing had been kept.
TEST_F(PlaceFileOnDisk, KnownFoldersThatChangedAreCheckedAgain) {
  struct Case {
    const char* change;
    PlaceOutcome outcome;
    PlaceProblem problem;
  };
  for (const Case& k :
       {Case{"year folder removed", PlaceOutcome::Placed, PlaceProblem::None},
        Case{"both levels removed", PlaceOutcome::Placed, PlaceProblem::None},
        Case{"a file in the artist's place", PlaceOutcome::Failed, PlaceProblem::LevelBlocked}}) {
    // Copy and move are both tried, since each has to recover from a remembered folder that is no
    // longer there.
    for (bool copy : {true, false}) {
      SCOPED_TRACE(std::string(k.change) + (copy ? ", copy" : ", move"));
      // A new folder for each round, because the fixture's own one would carry files over from the
      // round before.
      test::TempDir d;
      test::make_dirs(d / "in");
      test::make_dirs(d / "dest");
      test::write_file(d / "in/a.mp3", "a");
      test::write_file(d / "in/b.mp3", "b");
      settings.CopyFiles = copy;
      KnownFolders known;
      ASSERT_EQ(PlaceFile(d / "in/a.mp3", d / "dest/", v, settings, &known).outcome,
                PlaceOutcome::Placed);
      // The first call records every level it made, without a trailing separator. This state is
      // needed for the test: the entries stay in the set while the folders change on disk below.
      EXPECT_EQ(known, (KnownFolders{d / "dest/Alpha", d / "dest/Alpha/1999"}));
      const std::string change = k.change;
      if (change == "year folder removed") {
        std::filesystem::remove_all(d / "dest/Alpha/1999");
      } else {
        std::filesystem::remove_all(d / "dest/Alpha");
        if (change == "a file in the artist's place") test::write_file(d / "dest/Alpha", "file");
      }
      // The set still names both folders, so taking its word alone would make the placement fail
      // even where the folders could simply be made again.
      const PlaceResult r = PlaceFile(d / "in/b.mp3", d / "dest/", v, settings, &known);
      EXPECT_EQ(r.outcome, k.outcome);
      EXPECT_EQ(r.problem, k.problem);
      if (k.outcome == PlaceOutcome::Placed) {
        EXPECT_EQ(test::read_file(d / "dest/Alpha/1999/b.mp3"), "b");
      } else {
        EXPECT_EQ(r.problem_path, d / "dest/Alpha");
        EXPECT_EQ(test::read_file(d / "dest/Alpha"), "file");
      }
      // The source stays after a copy, and also after a move that failed; it is gone only when a
      // move succeeded.
      EXPECT_EQ(test::exists(d / "in/b.mp3"), copy || k.outcome != PlaceOutcome::Placed);
    }
  }
}

}  // namespace
}  // namespace kestrune
