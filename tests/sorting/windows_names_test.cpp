// Names that Windows can open: the rules on their own, and as placement
// applies them to the levels and the file name under each destination's rules.

#include "sorting/windows_names.h"

#include <gtest/gtest.h>

#include <string>

#include "sorting/placement.h"

namespace kestrune {
namespace {

std::string times(std::size_t n, std::string_view piece) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(WindowsName, EndingsDeviceNamesAndRefusedCharacters) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"R.E.M.", "R.E.M_"},
      {"Live ", "Live_"},
      {"Why. . .", "Why_____"},  // every dot and blank at the end
      {"CON", "CON_"},
      {"con.mp3", "con_.mp3"},
      {"Nul", "Nul_"},
      {"nul.tar.gz", "nul_.tar.gz"},  // the part before the first dot is the device
      {"AUX .mp3", "AUX_ .mp3"},      // blanks after the word do not hide it
      {"CON.", "CON_"},               // the ending first: "CON_" is no device
      {"COM1", "COM1_"},
      {"lpt9.flac", "lpt9_.flac"},
      {"COM\xC2\xB9", "COM\xC2\xB9_"},  // COM with a superscript one
      {"COM0", "COM0"},
      {"CONSOLE", "CONSOLE"},
      {"Icon", "Icon"},
      {"a.con", "a.con"},
      {"intro: part 1?.mp3", "intro_ part 1_.mp3"},
      {"a\"b*c<d>e|f\\g", "a_b_c_d_e_f_g"},
      {std::string("tab\there", 8), "tab_here"},
      {"caf\xC3\xA9 .", "caf\xC3\xA9__"},
      {"Fine name.mp3", "Fine name.mp3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(windows_name(c.in), c.out) << c.in;
    EXPECT_EQ(windows_name(c.out), c.out) << "a second pass changes nothing: " << c.out;
  }
  EXPECT_TRUE(is_reserved_device_name("prn.wav"));
  EXPECT_FALSE(is_reserved_device_name("prn_.wav"));
}

TEST(WindowsName, LengthIsCountedAndCutInUtf16CodeUnits) {
  EXPECT_EQ(utf16_length("abc"), 3u);
  EXPECT_EQ(utf16_length("\xC3\xA9\xE6\x97\xA5"), 2u);     // é and 日: one unit each
  EXPECT_EQ(utf16_length("\xF0\x9F\x8E\xB5"), 2u);         // a note beyond U+FFFF: a pair
  EXPECT_EQ(utf16_length("a\xFF\x80"), 3u);                // stray bytes count one each
  EXPECT_EQ(cut_to_fit("\xF0\x9F\x8E\xB5x", 100, 1), "");  // no half of a pair
  EXPECT_EQ(cut_to_fit("\xE6\x97\xA5\xE6\x97\xA5", 5, 100), "\xE6\x97\xA5");
  EXPECT_EQ(cut_to_fit("abc", 100, 100), "abc");
}

// Placement under the rules of a destination that Windows reads, and with the
// names asked to suit Windows on a Linux file system.
TEST(PlanPlacement, WindowsRulesChangeEachLevelAndTheNameAndSaySo) {
  PlacementValues v;
  v.Artist = "R.E.M.";
  v.Album = "CON";
  SettingsValues s;
  s.SubFolderIndex = 0;
  s.FormatString = "%a";
  const auto linux_plan = plan_placement("/in/nul.mp3", "/d/", v, s);
  EXPECT_EQ(linux_plan.target_path, "/d/R.E.M./CON/nul.mp3");
  EXPECT_TRUE(linux_plan.windows_changes.empty());

  const auto plan = plan_placement("/in/nul.mp3", "/d/", v, s, DestinationNames::Windows);
  EXPECT_EQ(plan.target_path, "/d/R.E.M_/CON_/nul_.mp3");
  ASSERT_EQ(plan.windows_changes.size(), 3u);
  EXPECT_EQ(plan.windows_changes[0].from, "R.E.M.");
  EXPECT_EQ(plan.windows_changes[0].to, "R.E.M_");
  EXPECT_EQ(plan.windows_changes[2].from, "nul.mp3");
  EXPECT_EQ(plan.windows_changes[2].to, "nul_.mp3");
  EXPECT_FALSE(plan.shortened);

  s.WindowsNames = true;
  EXPECT_EQ(plan_placement("/in/nul.mp3", "/d/", v, s).target_path, "/d/R.E.M_/CON_/nul_.mp3");
}

TEST(PlanPlacement, NameLimitsFollowTheDestinationsRules) {
  // 200 CJK characters: 200 UTF-16 units, but 600 bytes.
  const std::string cjk = times(200, "\xE6\x97\xA5");
  PlacementValues v;
  v.Artist = cjk;
  SettingsValues s;
  s.SubFolderIndex = 2;
  const auto windows = plan_placement("/in/a.mp3", "/d/", v, s, DestinationNames::Windows);
  EXPECT_EQ(windows.levels, std::vector<std::string>{cjk});  // fits 255 units: kept whole
  EXPECT_FALSE(windows.shortened);

  const auto linux_plan = plan_placement("/in/a.mp3", "/d/", v, s);
  EXPECT_EQ(linux_plan.levels, std::vector<std::string>{times(85, "\xE6\x97\xA5")});
  EXPECT_TRUE(linux_plan.shortened);

  // Asked to suit Windows on a Linux file system, a name keeps both limits.
  s.WindowsNames = true;
  v.Artist = times(300, "a") + ".";
  const auto both = plan_placement("/in/a.mp3", "/d/", v, s);
  EXPECT_EQ(both.levels, std::vector<std::string>{times(255, "a")});
  EXPECT_TRUE(both.shortened);

  // A file name cut to the limit of Windows keeps its extension and no half
  // of a pair; a level that the cut leaves ending in a blank has it changed.
  s.WindowsNames = false;
  s.ChangeFileName = true;
  s.FormatFileName = times(251, "\xF0\x9F\x8E\xB5");  // 502 units
  v.Artist = times(254, "x") + " yy";
  const auto cut = plan_placement("/in/a.ogg", "/d/", v, s, DestinationNames::Windows);
  EXPECT_EQ(cut.file_name, times(125, "\xF0\x9F\x8E\xB5") + ".ogg");  // 250 + 4 units
  EXPECT_EQ(cut.levels, std::vector<std::string>{times(254, "x") + "_"});
}

}  // namespace
}  // namespace kestrune
