/*
 * Checks the INI file layer and the settings stored through it, mostly by writing a small file by
 * hand, running one load or save, and comparing the result with the exact text or values expected.
 * The IniFile tests fix how single lines are found, replaced and added. The Settings tests build
 * on that with SaveSettings and LoadSettings: defaults, lenient decoding, links, key order and
 * write errors. The last two ask settings_file_path where the file belongs, and one of them
 * changes the process environment for a moment. Every test works in temporary folders of its own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "platform/ini_file.h"
#include "settings/settings.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

TEST(IniFile, MatchesNamesWithoutCaseAndCutsLongValues) {
  test::TempDir dir;
  test::write_file(dir / "a.ini", "[other]\nkey=no\n[SeTTings]\r\n  KEY = yes \r\nlong=" +
                                      std::string(3000, 'v') + "\n");
  const IniFile ini(dir / "a.ini");
  // Section and key match whatever their case, and the blanks around the name and the value, as
  // well as the CR, are not part of what is returned.
  EXPECT_EQ(ini.read_string("settings", "key"), "yes");
  EXPECT_EQ(ini.read_string("other", "KEY"), "no");
  // 3000 characters were written; reading stops at 2047.
  EXPECT_EQ(ini.read_string("Settings", "long")->size(), 2047u);
  EXPECT_EQ(ini.read_string("Settings", "missing"), std::nullopt);
  EXPECT_EQ(ini.read_string("nosection", "key"), std::nullopt);
}

TEST(IniFile, WriteReplacesOrAddsOneLineAndKeepsTheRest) {
  test::TempDir dir;
  test::write_file(dir / "a.ini",
                   "; comment\n[Settings]\nFolderIndex=2\nForeign=keep\n\n[Other]\nx=1\n");
  IniFile ini(dir / "a.ini");
  // The section is found as [Settings] and its header stays as it was, but the key's line is
  // rewritten with the caller's spelling, hence folderindex=3 below.
  ini.write_string("SETTINGS", "folderindex", "3");
  // A new key goes after the last filled line of its section, before the empty line that sets off
  // [Other].
  ini.write_string("Settings", "New", "v");
  // A line break inside a value would split it into two lines of the file, so it is written as a
  // blank. A section that does not exist yet is added at the end after an empty line.
  ini.write_string("Added", "k", "line\nbreak");
  EXPECT_EQ(test::read_file(dir / "a.ini"),
            "; comment\n[Settings]\nfolderindex=3\nForeign=keep\nNew=v\n\n[Other]\nx=1\n\n"
            "[Added]\nk=line break\n");
}

// One file before and after the two writes; an empty before means that no file exists at first.
struct EndingCase {
  const char* what;
  std::string before;
  std::string after;  // once FolderIndex=3 and New=v are written
};

TEST(IniFile, EachLineKeepsItsEndingAndNewLinesTakeTheFilesOwn) {
  // A replaced line keeps its own ending, while an added line takes the one more common in the
  // file. In "mostly LF" two LF stand against one CRLF, so New=v gets LF; in "mostly CRLF" two
  // CRLF stand against one LF, so both added lines get CRLF. A last line without an ending must be
  // given one before another can follow, and a new file uses LF.
  const EndingCase cases[] = {
      {"CRLF throughout", "; hand\r\n[Settings]\r\nFolderIndex=2\r\n[Other]\r\nx=1\r\n",
       "; hand\r\n[Settings]\r\nFolderIndex=3\r\nNew=v\r\n[Other]\r\nx=1\r\n"},
      {"mixed: mostly LF", "; lf\n[Settings]\r\nFolderIndex=2\n",
       "; lf\n[Settings]\r\nFolderIndex=3\nNew=v\n"},
      {"mixed: mostly CRLF", "a=1\r\nb=2\n[Settings]\r\n",
       "a=1\r\nb=2\n[Settings]\r\nFolderIndex=3\r\nNew=v\r\n"},
      {"no ending on the last line", "[Settings]\r\nFolderIndex=2",
       "[Settings]\r\nFolderIndex=3\r\nNew=v\r\n"},
      {"a new section in a CRLF file", "x=1\r\n",
       "x=1\r\n\r\n[Settings]\r\nFolderIndex=3\r\nNew=v\r\n"},
      {"a new file", "", "[Settings]\nFolderIndex=3\nNew=v\n"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    if (!c.before.empty()) test::write_file(dir / "a.ini", c.before);
    IniFile ini(dir / "a.ini");
    ini.write_string("Settings", "FolderIndex", "3");
    ini.write_string("Settings", "New", "v");
    EXPECT_EQ(test::read_file(dir / "a.ini"), c.after) << c.what;
    // Read back through a new IniFile, so the value comes from the disk and a kept CR would show
    // up in it.
    EXPECT_EQ(IniFile(dir / "a.ini").read_string("Settings", "FolderIndex"), "3") << c.what;
  }
}

TEST(Settings, ASettingsFileThatIsALinkIsWrittenThroughAndStaysALink) {
  // In the second round the link points to a file that does not exist yet, and saving has to
  // create it at the target.
  for (const bool target_exists : {true, false}) {
    test::TempDir dir;
    test::make_dirs(dir / "dotfiles");
    test::make_dirs(dir / "app");
    if (target_exists) test::write_file(dir / "dotfiles/kestrune.ini", "[Mine]\nkept=1\n");
    // The target is relative to the folder that holds the link, app, and not to the working
    // directory.
    ASSERT_EQ(::symlink("../dotfiles/kestrune.ini", (dir / "app/kestrune.ini").c_str()), 0);
    SettingsValues v;
    v.FolderIndex = 2;
    SaveSettings(dir / "app/kestrune.ini", v);

    struct stat st {};
    // lstat describes the link itself; stat would follow it and could not tell a link from a
    // regular file put in its place.
    ASSERT_EQ(::lstat((dir / "app/kestrune.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(IniFile(dir / "dotfiles/kestrune.ini").read_string("Settings", "FolderIndex"), "2");
    EXPECT_EQ(IniFile(dir / "dotfiles/kestrune.ini").read_string("Mine", "kept"),
              target_exists ? std::optional<std::string>("1") : std::nullopt);
    EXPECT_EQ(LoadSettings(dir / "app/kestrune.ini").FolderIndex, 2);
    // No temporary file is left in either folder.
    EXPECT_EQ(test::list_tree(dir / "dotfiles"), std::vector<std::string>{"kestrune.ini"});
  }
}

TEST(Settings, MissingFileGivesDefaults) {
  test::TempDir dir;
  const auto v = LoadSettings(dir / "none.ini");
  EXPECT_EQ(v.LangIndex, 0);
  EXPECT_EQ(v.Dest_Path, "");
  EXPECT_EQ(v.FolderIndex, 0);
  EXPECT_EQ(v.SubFolderIndex, 1);
  EXPECT_EQ(v.FormatString, "%y - %a");
  EXPECT_TRUE(v.CopyFiles);
  EXPECT_FALSE(v.ChangeFileName);
  EXPECT_EQ(v.FormatFileName, "%n %a - %t");
  EXPECT_FALSE(v.MoreFormats);
  EXPECT_FALSE(v.WindowsNames);
  EXPECT_FALSE(v.MatchExisting);
  EXPECT_FALSE(v.FindDuplicates);
  EXPECT_FALSE(v.MoveDuplicates);
  EXPECT_EQ(v.DuplicatesFolder, "");
  EXPECT_FALSE(v.KeepAlbums);
  EXPECT_EQ(v.VariousArtists, "Various Artists");
  EXPECT_FALSE(v.TheLast);
  EXPECT_FALSE(v.PruneSources);
  EXPECT_FALSE(v.Companions);
  EXPECT_EQ(v.CompanionNames, "cover.* folder.* front.* *.cue *.log");
  // Loading must not create the file.
  EXPECT_FALSE(test::exists(dir / "none.ini"));
}

TEST(Settings, DecodesHandEditedValues) {
  test::TempDir dir;
  // Integers may be hexadecimal with 0x or $ in front, so 0x2 gives 2 and $A gives 10. For a
  // switch any number but zero means on, as with 5 and 7 here.
  test::write_file(dir / "s.ini",
                   "[Settings]\nCopyFiles=0\nFolderIndex=0x2\nSubFolderIndex=abc\n"
                   "ChangeFileName=5\nLangIndex=$A\nFormatString=\nDest_Path=/music/\n"
                   "MoreFormats=7\n");
  const auto v = LoadSettings(dir / "s.ini");
  EXPECT_FALSE(v.CopyFiles);
  EXPECT_EQ(v.FolderIndex, 2);
  EXPECT_EQ(v.SubFolderIndex, 1);  // not a number: the default
  EXPECT_TRUE(v.ChangeFileName);
  EXPECT_EQ(v.LangIndex, 10);
  EXPECT_EQ(v.FormatString, "");  // present but empty is a value
  EXPECT_EQ(v.Dest_Path, "/music/");
  EXPECT_TRUE(v.MoreFormats);

  test::write_file(dir / "t.ini",
                   "[Settings]\nCopyFiles=true\nChangeFileName=\nFolderIndex=9\nMoreFormats=yes\n");
  const auto w = LoadSettings(dir / "t.ini");
  EXPECT_TRUE(w.CopyFiles);        // a word is not an integer: the default
  EXPECT_FALSE(w.ChangeFileName);  // empty is not an integer either
  EXPECT_EQ(w.FolderIndex, 9);     // out of range stays as read
  EXPECT_FALSE(w.MoreFormats);     // a word: the default
}

TEST(Settings, SaveWritesEightKeysInOrderAndKeepsForeignLines) {
  test::TempDir dir;
  test::write_file(dir / "s.ini", "[Window]\nLeft=10\n[Settings]\nChangeFileName=5\nMine=1\n");
  auto v = LoadSettings(dir / "s.ini");
  v.Dest_Path = "/music/";
  v.FolderIndex = 9;
  SaveSettings(dir / "s.ini", v);
  // Keys already in the file are rewritten where they stand, so ChangeFileName stays ahead of
  // Mine, and its 5, loaded as true, comes back as 1. The missing keys follow at the end of the
  // section in the order of saving.
  EXPECT_EQ(test::read_file(dir / "s.ini"),
            "[Window]\nLeft=10\n[Settings]\nChangeFileName=1\nMine=1\nDest_Path=/music/\n"
            "FolderIndex=9\nSubFolderIndex=1\nFormatString=%y - %a\nCopyFiles=1\nLangIndex=0\n"
            "FormatFileName=%n %a - %t\nMoreFormats=0\nWindowsNames=0\nMatchExisting=0\n"
            "FindDuplicates=0\nMoveDuplicates=0\nDuplicatesFolder=\n"
            "KeepAlbums=0\nVariousArtists=Various Artists\nTheLast=0\nPruneSources=0\n"
            "Companions=0\nCompanionNames=cover.* folder.* front.* *.cue *.log\n");
  const auto back = LoadSettings(dir / "s.ini");
  EXPECT_EQ(back.FolderIndex, 9);
  EXPECT_EQ(back.Dest_Path, "/music/");
  v.MoreFormats = true;
  v.WindowsNames = true;
  v.MatchExisting = true;
  v.FindDuplicates = true;
  v.MoveDuplicates = true;
  v.DuplicatesFolder = "/music/Duplicates/";
  v.KeepAlbums = v.TheLast = v.PruneSources = v.Companions = true;
  v.VariousArtists = "Compilations";
  v.CompanionNames = "*.jpg";
  SaveSettings(dir / "s.ini", v);
  const auto again = LoadSettings(dir / "s.ini");
  EXPECT_TRUE(again.MoreFormats);
  EXPECT_TRUE(again.WindowsNames);
  EXPECT_TRUE(again.MatchExisting);
  EXPECT_TRUE(again.FindDuplicates);
  EXPECT_TRUE(again.MoveDuplicates);
  EXPECT_EQ(again.DuplicatesFolder, "/music/Duplicates/");
  EXPECT_TRUE(again.KeepAlbums && again.TheLast && again.PruneSources && again.Companions);
  EXPECT_EQ(again.VariousArtists, "Compilations");
  EXPECT_EQ(again.CompanionNames, "*.jpg");
  // Unlike DuplicatesFolder, which is written even when empty, these two get no line while they
  // are empty, as the full text above shows.
  EXPECT_EQ(again.WindowGeometry, "");
  EXPECT_EQ(again.ColumnWidths, "");

  // The window's place and its columns, once known, after the others.
  v.WindowGeometry = "40,30,1100,600";
  v.ColumnWidths = "170,60,200,300,150";
  SaveSettings(dir / "s.ini", v);
  const std::string text = test::read_file(dir / "s.ini");
  EXPECT_TRUE(
      text.ends_with("CompanionNames=*.jpg\nWindowGeometry=40,30,1100,600\n"
                     "ColumnWidths=170,60,200,300,150\n"))
      << text;
  const auto placed = LoadSettings(dir / "s.ini");
  EXPECT_EQ(placed.WindowGeometry, "40,30,1100,600");
  EXPECT_EQ(placed.ColumnWidths, "170,60,200,300,150");
}

TEST(Settings, AWriteErrorIsRaisedWithItsReason) {
  test::TempDir dir;
  // Not even root can write a file over a folder, so the save fails whatever rights the test runs
  // with.
  test::make_dirs(dir / "s.ini");  // a folder where the file should be
  try {
    SaveSettings(dir / "s.ini", SettingsValues{});
    FAIL() << "no error raised";
  } catch (const IniWriteError& e) {
    EXPECT_NE(std::string(e.what()).find("s.ini"), std::string::npos);
  }
  // The folder s.ini is still there but not listed, so an empty list means no files.
  EXPECT_EQ(test::list_tree(dir.path()), std::vector<std::string>{});  // no temporary left
}

TEST(Settings, FileLivesBesideTheProgramWhenItsFolderIsWritable) {
  test::TempDir dir;
  // Only the path counts, as no program file exists here. The ending is replaced if there is one
  // and added if not.
  EXPECT_EQ(settings_file_path(dir / "kestrune"), dir / "kestrune.ini");
  EXPECT_EQ(settings_file_path(dir / "tool.exe"), dir / "tool.ini");
}

// An installed program writes its settings into the user's configuration folder
// even where it could write beside itself (root and /usr/bin): a file there would
// outlive the package.
TEST(Settings, AnInstalledProgramKeepsItsFileInTheConfigurationFolder) {
  test::TempDir prefix, config;
  test::make_dirs(prefix / "bin");
  // A share/kestrune/lang folder next to bin gives the layout of an installation; bin itself is
  // writable, so the rule of the test above would have chosen it.
  test::make_dirs(prefix / "share/kestrune/lang");
  test::write_file(prefix / "bin/kestrune.ini", "[Settings]\n");  // even one already there
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate the pointer from getenv. The optional keeps an unset
  // variable apart from an empty one, so that it can be unset again.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  // The variable is read during this call, so it is put back right after it and before the checks,
  // leaving later tests in this process the old environment.
  const std::string path = settings_file_path(prefix / "bin/kestrune");
  if (saved) {
    ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  EXPECT_EQ(path, config / "kestrune/kestrune.ini");
  // Asking for the path also creates the kestrune folder, so that a later save finds it.
  EXPECT_TRUE(test::exists(config / "kestrune"));
}

}  // namespace
}  // namespace kestrune
