// Sorting onto destinations as users have them: a FAT stick (fusefat), an
// exFAT card (exfat-fuse), an NTFS disk (ntfs-3g) and a share (sshfs), each a
// real file system mounted for the test; folders already in the destination,
// and folder levels that are links leading elsewhere.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "sorting/sorting_run.h"
#include "support/byte_builders.h"
#include "support/fs_mount.h"
#include "support/list_host.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

bool has_note(const SortingPlan& plan, std::size_t row, NoteKind kind,
              const std::string& text = {}) {
  const auto notes = notes_of(plan, row);
  return std::any_of(notes.begin(), notes.end(), [&](const PlanNote& n) {
    return n.kind == kind && (text.empty() || n.text == text);
  });
}

std::size_t count_notes(const SortingPlan& plan, std::size_t row, NoteKind kind) {
  const auto notes = notes_of(plan, row);
  return static_cast<std::size_t>(
      std::count_if(notes.begin(), notes.end(), [&](const PlanNote& n) { return n.kind == kind; }));
}

struct Kind {
  const char* name;
  const char* type;   // as file_system_kind names it
  bool windows;       // Windows reads it
  bool ignores_case;  // names differing only in letter case are one
};

// Test names and messages show the kind by its name.
void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

class OnRealFileSystem : public testing::TestWithParam<Kind> {};

// The plan is made by the destination's own rules, and the run does what it
// said: every file placed at its planned target, none failing.
TEST_P(OnRealFileSystem, NamesFollowItsRulesAndThePlanPredictsTheRun) {
  const Kind kind = GetParam();
  test::TempDir dir;
  test::FsMount mount(kind.name, dir / "state", dir / "dest");
  if (!mount.mounted()) GTEST_SKIP() << "no " << kind.name << " mount: " << mount.reason();
  const FileSystemKind fs = file_system_kind(dir / "dest");
  EXPECT_EQ(fs.type, kind.type);
  EXPECT_EQ(fs.windows, kind.windows);

  const std::string in = dir / "in";
  test::make_dirs(in);
  test::make_dirs(dir / "dest/Marrow Lane");
  test::write_file(in + "/nul.mp3", test::with_id3v1("R.E.M.", "1991", "CON"));
  test::write_file(in + "/intro: part 1.mp3", test::with_id3v1("R.E.M.", "1991", "CON"));
  test::write_file(in + "/dust.mp3", test::with_id3v1("marrow lane", "2004", "Dust"));
  test::ListHost host({in + "/nul.mp3", in + "/intro: part 1.mp3", in + "/dust.mp3"});
  SettingsValues settings;
  settings.SubFolderIndex = 0;
  settings.FormatString = "%a";
  Tmusicinfo info;
  const SortingPlan plan = plan_sorting(host, info, dir / "dest", settings);

  ASSERT_EQ(plan.rows.size(), 3u);
  EXPECT_EQ(plan.windows_names, kind.windows);
  const std::vector<std::string> expected =
      kind.windows
          ? std::vector<std::string>{"R.E.M_/CON_/nul_.mp3", "R.E.M_/CON_/intro_ part 1.mp3",
                                     "marrow lane/Dust/dust.mp3"}
          : std::vector<std::string>{"R.E.M./CON/nul.mp3", "R.E.M./CON/intro: part 1.mp3",
                                     "marrow lane/Dust/dust.mp3"};
  for (std::size_t row = 0; row < 3; ++row) {
    EXPECT_EQ(plan.rows[row].relative_target(), expected[row]);
  }
  // Each name changed for Windows is a warning of its own.
  EXPECT_EQ(count_notes(plan, 0, NoteKind::WindowsName), kind.windows ? 3u : 0u);
  EXPECT_EQ(count_notes(plan, 1, NoteKind::WindowsName), kind.windows ? 3u : 0u);
  // A folder differing only in case is worth a warning only where it would
  // be a second folder.
  EXPECT_EQ(has_note(plan, 2, NoteKind::FolderCaseThere, dir / "dest/Marrow Lane"),
            !kind.ignores_case);
  const PlanSummary summary = summarize(plan);
  EXPECT_EQ(summary.failures, 0u);
  EXPECT_EQ(summary.to_place, 3u);

  test::ListHost run(host.paths);
  run_sorting(run, info, dir / "dest", settings);
  for (std::size_t row = 0; row < 3; ++row) {
    SCOPED_TRACE(host.paths[row]);
    EXPECT_EQ(run.results[row].outcome, PlaceOutcome::Placed) << run.results[row].message;
    EXPECT_EQ(run.results[row].target_path, plan.rows[row].target_path);
    EXPECT_EQ(test::read_file(plan.rows[row].target_path), test::read_file(host.paths[row]));
  }
  // Where case is ignored the file went into the folder already there.
  EXPECT_EQ(test::exists(dir / "dest/Marrow Lane/Dust/dust.mp3"), kind.ignores_case);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OnRealFileSystem,
                         testing::Values(Kind{"vfat", "vfat", true, true},
                                         Kind{"exfat", "exfat", true, true},
                                         Kind{"ntfs", "ntfs", true, false},
                                         Kind{"sshfs", "fuse.sshfs", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Folders already in the destination whose names differ from a planned level
// only in letter case or Unicode form, and levels that are links.
class FoldersAlreadyThere : public testing::Test {
 protected:
  void SetUp() override {
    test::make_dirs(dir / "dest/Marrow Lane");
    test::make_dirs(dir / "dest/Cafe\xCC\x81");  // e and a combining accent
    test::make_dirs(dir / "elsewhere/Linked");
    ASSERT_EQ(::symlink((dir / "elsewhere/Linked").c_str(), (dir / "dest/Linked").c_str()), 0);
    ASSERT_EQ(::symlink("Marrow Lane", (dir / "dest/Alias").c_str()), 0);
    test::make_dirs(dir / "in");
    const std::pair<const char*, const char*> files[] = {
        {"a.mp3", "marrow lane"}, {"b.mp3", "Caf\xC3\xA9"}, {"c.mp3", "Linked"},
        {"d.mp3", "Alias"},       {"e.mp3", "new band"},    {"f.mp3", "New Band"},
    };
    for (const auto& [name, artist] : files) {
      test::write_file(dir / "in" + "/" + name, test::with_id3v1(artist, "2004"));
      paths.push_back(dir / "in" + "/" + name);
    }
    settings.SubFolderIndex = 2;
  }
  SortingPlan plan() {
    test::ListHost host(paths);
    return plan_sorting(host, info, dir / "dest", settings);
  }
  std::vector<PlaceResult> run() {
    test::ListHost host(paths);
    run_sorting(host, info, dir / "dest", settings);
    return host.results;
  }
  test::TempDir dir;
  std::vector<std::string> paths;
  SettingsValues settings;
  Tmusicinfo info;
};

TEST_F(FoldersAlreadyThere, AreWarnedAboutAndTheRunMakesItsOwnAsBefore) {
  const SortingPlan p = plan();
  EXPECT_TRUE(has_note(p, 0, NoteKind::FolderCaseThere, dir / "dest/Marrow Lane"));
  EXPECT_TRUE(has_note(p, 1, NoteKind::FolderFormThere, dir / "dest/Cafe\xCC\x81"));
  const auto outside = notes_of(p, 2);
  ASSERT_TRUE(has_note(p, 2, NoteKind::LeadsOutside, dir / "dest/Linked"));
  EXPECT_EQ(std::find_if(outside.begin(), outside.end(),
                         [](const PlanNote& n) { return n.kind == NoteKind::LeadsOutside; })
                ->detail,
            dir / "elsewhere/Linked");
  EXPECT_TRUE(notes_of(p, 3).empty());  // a link that stays inside
  EXPECT_EQ(summarize(p).warnings, 3u);

  const auto results = run();
  for (const auto& r : results) EXPECT_EQ(r.outcome, PlaceOutcome::Placed) << r.target_path;
  // (The listing does not follow the links.)
  EXPECT_EQ(test::list_tree(dir / "dest"),
            (std::vector<std::string>{"Caf\xC3\xA9/b.mp3", "Marrow Lane/d.mp3", "New Band/f.mp3",
                                      "marrow lane/a.mp3", "new band/e.mp3"}));
  // The link is followed: the file lies where it leads.
  EXPECT_TRUE(test::exists(dir / "elsewhere/Linked/c.mp3"));
}

TEST_F(FoldersAlreadyThere, WithMatchExistingTheRunGoesIntoThemAsPlanned) {
  settings.MatchExisting = true;
  const SortingPlan p = plan();
  const std::vector<std::string> expected = {
      "Marrow Lane/a.mp3", "Cafe\xCC\x81/b.mp3", "Linked/c.mp3",
      "Alias/d.mp3",       "new band/e.mp3",     "new band/f.mp3",  // the first file's spelling
  };
  for (std::size_t row = 0; row < expected.size(); ++row) {
    EXPECT_EQ(p.rows[row].relative_target(), expected[row]);
  }
  EXPECT_TRUE(has_note(p, 0, NoteKind::FolderUsed, dir / "dest/Marrow Lane"));
  EXPECT_FALSE(has_note(p, 0, NoteKind::FolderCaseThere));
  EXPECT_TRUE(has_note(p, 5, NoteKind::FolderUsed, dir / "dest/new band"));
  EXPECT_FALSE(p.needs_attention(5));
  EXPECT_TRUE(has_note(p, 2, NoteKind::LeadsOutside));

  const auto results = run();
  for (std::size_t row = 0; row < expected.size(); ++row) {
    EXPECT_EQ(results[row].outcome, PlaceOutcome::Placed);
    EXPECT_EQ(results[row].target_path, p.rows[row].target_path);
  }
  EXPECT_EQ(test::list_tree(dir / "dest"),
            (std::vector<std::string>{"Cafe\xCC\x81/b.mp3", "Marrow Lane/a.mp3",
                                      "Marrow Lane/d.mp3", "new band/e.mp3", "new band/f.mp3"}));
  EXPECT_TRUE(test::exists(dir / "elsewhere/Linked/c.mp3"));
}

}  // namespace
}  // namespace kestrune
