// The plan of a whole list: every row's target and what will happen there,
// on a destination that tells letter case apart and on one that does not (a
// real exFAT file system, mounted through FUSE from a loop device).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sorting/name_compare.h"
#include "sorting/sorting_run.h"
#include "support/byte_builders.h"
#include "support/exfat_mount.h"
#include "support/list_host.h"
#include "support/mount.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

namespace fs = std::filesystem;

// Every entry below root, folders included, so that a plan that made even an
// empty folder is caught.
std::vector<std::string> all_entries(const std::string& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    out.push_back(fs::relative(e.path(), root).string() + (e.is_directory() ? "/" : ""));
  }
  std::sort(out.begin(), out.end());
  return out;
}

const std::string kNfc = "caf\xC3\xA9.mp3";   // é precomposed
const std::string kNfd = "cafe\xCC\x81.mp3";  // e and a combining acute accent

struct ExpectedNote {
  NoteKind kind;
  std::optional<std::size_t> other_row;
};

class PlanOnDestination : public testing::TestWithParam<bool /*case-insensitive*/> {};

TEST_P(PlanOnDestination, FindsEveryClashAndWarningAndChangesNothing) {
  const bool insensitive = GetParam();
  test::TempDir dir;
  std::optional<test::ExfatMount> exfat;
  if (insensitive) {
    exfat.emplace(dir / "exfat.img", dir / "dest");
    if (!exfat->mounted()) GTEST_SKIP() << "no case-insensitive file system: " << exfat->reason();
  } else {
    test::make_dirs(dir / "dest");
  }
  const std::string in = dir / "in";
  test::make_dirs(in + "/x");
  test::make_dirs(in + "/y");
  for (const std::string& name :
       std::vector<std::string>{"x/song.mp3", "y/song.mp3", "dup.mp3", "Case.mp3", "case.mp3", kNfc,
                                kNfd, "exists.mp3", "fine.mp3"}) {
    test::write_file(in + "/" + name, test::silent_mpeg_frames() + "bytes of " + name);
  }
  test::write_file(in + "/noise.mp3", "not a sound in it");
  test::write_file(in + "/blocked.mp3", test::with_id3v1("Blocked", "1999"));
  // On the destination: a target that is taken, and a file named like the
  // artist folder one row needs.
  test::make_dirs(dir / "dest/-no artist-");
  test::write_file(dir / "dest/-no artist-/exists.mp3", "older");
  test::write_file(dir / "dest/Blocked", "a file, not a folder");
  const auto before = all_entries(dir / "dest");

  test::ListHost host({in + "/x/song.mp3", in + "/y/song.mp3", in + "/dup.mp3", in + "/dup.mp3",
                       in + "/Case.mp3", in + "/case.mp3", in + "/" + kNfc, in + "/" + kNfd,
                       in + "/exists.mp3", in + "/blocked.mp3", in + "/gone.mp3", in + "/fine.mp3",
                       in + "/noise.mp3"});
  Tmusicinfo info;
  const SortingPlan plan = plan_sorting(host, info, dir / "dest", SettingsValues{});

  EXPECT_EQ(all_entries(dir / "dest"), before);
  EXPECT_EQ(plan.name_case, insensitive ? NameCase::Insensitive : NameCase::Sensitive);
  ASSERT_EQ(plan.rows.size(), host.paths.size());
  EXPECT_EQ(plan.rows[0].relative_target(), "-no artist-/song.mp3");
  EXPECT_EQ(plan.rows[9].relative_target(), "Blocked/1999/blocked.mp3");
  EXPECT_EQ(plan.rows[9].status, "Tag OK");
  EXPECT_EQ(host.status[9], "Tag OK");
  EXPECT_EQ(host.status[0], "No Tag");

  using K = NoteKind;
  const K case_kind = insensitive ? K::CaseClash : K::CaseAlike;
  const std::vector<std::vector<ExpectedNote>> expected = {
      {{K::SameTarget, 1}},  // two files of one name
      {{K::SameTarget, 0}},
      {{K::SameTarget, 3}},  // the same file listed twice
      {{K::SameTarget, 2}},
      {{case_kind, 5}},  // Case.mp3 and case.mp3
      {{case_kind, 4}},
      {{K::FormAlike, 7}},  // café, two ways
      {{K::FormAlike, 6}},
      {{K::TargetExists, {}}},
      {{K::LevelBlocked, {}}},
      {{K::SourceUnreadable, {}}},  // gone: not read is no finding about its sound
      {},
      {{K::NotAudio, {}}},  // placed all the same
  };
  const std::vector<bool> will_place = {true, false, true,  false, true, !insensitive, true,
                                        true, false, false, false, true, true};
  for (std::size_t row = 0; row < expected.size(); ++row) {
    SCOPED_TRACE("row " + std::to_string(row) + " " + host.paths[row]);
    auto notes = notes_of(plan, row);
    // Every untagged row also tells its fallback folder, last.
    if (row != 9) {
      ASSERT_FALSE(notes.empty());
      EXPECT_EQ(notes.back().kind, K::Fallback);
      EXPECT_EQ(notes.back().text, "-no artist-");
      notes.pop_back();
    }
    ASSERT_EQ(notes.size(), expected[row].size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
      EXPECT_EQ(notes[i].kind, expected[row][i].kind);
      EXPECT_EQ(notes[i].other_row, expected[row][i].other_row);
    }
    EXPECT_EQ(plan.rows[row].will_place, will_place[row]);
  }
  EXPECT_EQ(plan.rows[9].rare().blocked_path, dir / "dest/Blocked");

  const PlanSummary s = summarize(plan);
  EXPECT_EQ(s.rows, 13u);
  EXPECT_EQ(s.to_place, insensitive ? 7u : 8u);
  EXPECT_EQ(s.to_copy, s.to_place);
  EXPECT_EQ(s.to_move, 0u);
  EXPECT_EQ(s.already_there, 1u);
  EXPECT_EQ(s.clashes, insensitive ? 6u : 4u);
  // One of each clash is placed: each file is counted once by what becomes of it.
  EXPECT_EQ(s.clashes_placed, insensitive ? 3u : 2u);
  EXPECT_EQ(s.to_place + s.clashes - s.clashes_placed + s.already_there + s.failures, s.rows);
  EXPECT_EQ(s.failures, 2u);
  EXPECT_EQ(s.warnings, insensitive ? 3u : 5u);
  EXPECT_EQ(s.fallbacks, 12u);
  EXPECT_TRUE(s.blocking());

  // The run agrees with the plan: the rows planned to be placed are, the
  // others are not, each with its reason.
  test::ListHost run_host(host.paths);
  run_sorting(run_host, info, dir / "dest", SettingsValues{});
  for (std::size_t row = 0; row < expected.size(); ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(run_host.results[row].outcome == PlaceOutcome::Placed, will_place[row])
        << run_host.results[row].message;
  }
  EXPECT_EQ(run_host.results[1].problem, PlaceProblem::TargetExists);
  EXPECT_EQ(run_host.results[1].earlier_row, 0u);
  EXPECT_EQ(run_host.results[3].earlier_row, 2u);
  EXPECT_EQ(run_host.results[8].problem, PlaceProblem::TargetExists);
  EXPECT_FALSE(run_host.results[8].earlier_row);
  EXPECT_EQ(run_host.results[9].problem, PlaceProblem::LevelBlocked);
  EXPECT_EQ(run_host.results[9].problem_path, dir / "dest/Blocked");
  EXPECT_EQ(run_host.results[10].problem, PlaceProblem::SourceUnreadable);
  EXPECT_EQ(run_host.results[10].problem_path, in + "/gone.mp3");
  EXPECT_EQ(run_host.results[12].audio, AudioFound::NoMpegFrame);
  EXPECT_EQ(run_host.results[11].audio, AudioFound::Yes);
  if (insensitive) {
    EXPECT_EQ(run_host.results[5].problem, PlaceProblem::TargetExists);
  }
}

INSTANTIATE_TEST_SUITE_P(CaseSensitiveAndNot, PlanOnDestination, testing::Bool(),
                         [](const auto& info) {
                           return info.param ? "CaseInsensitiveExfat" : "CaseSensitive";
                         });

TEST(PlanSorting, NamesShortenedEmptyAndSettingsOfTheMoment) {
  test::TempDir dir;
  test::make_dirs(dir / "dest");
  test::write_file(dir / "long.mp3", test::silent_mpeg_frames());
  test::write_file(dir / "noext", "2");
  test::write_file(dir / "plain.mp3", test::silent_mpeg_frames());
  test::ListHost host({dir / "long.mp3", dir / "noext", dir / "plain.mp3"});
  SettingsValues settings;
  settings.ChangeFileName = true;
  settings.FormatFileName = std::string(300, 'n');  // a name too long for any file system
  int rows_done = 0;
  // While the second and third rows' events are processed (before those rows
  // are planned), the user empties the pattern, then chooses genre folders.
  host.on_events = [&] {
    if (++rows_done == 2) {
      settings.FormatFileName = "";
    } else if (rows_done == 3) {
      settings.FolderIndex = 2;
    }
  };
  Tmusicinfo info;
  const SortingPlan plan = plan_sorting(host, info, dir / "dest/", settings);
  ASSERT_EQ(plan.rows.size(), 3u);
  EXPECT_TRUE(plan.rows[0].name_shortened);
  EXPECT_TRUE(plan.warning(0));
  EXPECT_TRUE(plan.rows[0].will_place);
  // No pattern names nothing: the files keep their names.
  EXPECT_TRUE(plan.rows[1].kept_name);
  EXPECT_EQ(plan.rows[1].relative_target(), "-no artist-/noext");
  EXPECT_TRUE(plan.rows[1].will_place);
  EXPECT_EQ(plan.rows[2].relative_target(), "-no genre-/plain.mp3");
  EXPECT_FALSE(plan.rows[0].kept_name);
  const auto notes = notes_of(plan, 2);
  EXPECT_EQ(notes.front().kind, NoteKind::KeptName);
  EXPECT_TRUE(plan.warning(2));
  EXPECT_TRUE(test::list_tree(dir / "dest").empty());
}

TEST(FindClashes, WorksAgainWhenRowsAreGone) {
  test::TempDir dir;
  test::write_file(dir / "a.mp3", test::silent_mpeg_frames() + "a");
  test::write_file(dir / "b.mp3", test::silent_mpeg_frames() + "b");
  test::ListHost host({dir / "a.mp3", dir / "b.mp3", dir / "a.mp3"});
  Tmusicinfo info;
  SortingPlan plan = plan_sorting(host, info, dir.path(), SettingsValues{});
  ASSERT_TRUE(plan.rows[2].same_group);
  EXPECT_FALSE(plan.rows[2].will_place);
  plan.rows.erase(plan.rows.begin());  // the first a.mp3 leaves the list
  find_clashes(plan);
  EXPECT_FALSE(plan.rows[1].same_group);
  EXPECT_TRUE(plan.rows[1].will_place);
  EXPECT_TRUE(plan.groups.empty());
  EXPECT_TRUE(notes_of(plan, 1).size() == 1 && notes_of(plan, 1)[0].kind == NoteKind::Fallback);
}

// A destination nothing can be written into is found once, by looking: every
// row of the plan says so, and nothing is tried file by file.
TEST(PlanSorting, ADestinationThatCannotBeWrittenFailsEveryRowAtOnce) {
  test::TempDir dir;
  test::write_file(dir / "a.mp3", test::with_id3v1("Alpha", "1999"));
  test::write_file(dir / "b.mp3", test::with_id3v1("Beta", "2001"));
  const auto plan_into = [&](const std::string& dest) {
    test::ListHost host({dir / "a.mp3", dir / "b.mp3"});
    Tmusicinfo info;
    return plan_sorting(host, info, dest, SettingsValues{});
  };
  test::make_dirs(dir / "open");
  EXPECT_FALSE(destination_unwritable(dir / "open"));
  EXPECT_TRUE(plan_into(dir / "open").unwritable.empty());

  // Bound read-only, and a folder marked immutable: refused to root as well.
  test::make_dirs(dir / "ro");
  test::Mount read_only = test::Mount::read_only(dir / "ro");
  test::make_dirs(dir / "frozen");
  const int fd = ::open((dir / "frozen").c_str(), O_RDONLY | O_DIRECTORY);
  int flags = 0;
  const bool frozen = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                      (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  if (!read_only.mounted() || !frozen) {
    if (fd >= 0) ::close(fd);
    GTEST_SKIP() << "a read-only mount and an immutable folder need root";
  }
  for (const std::string& dest : {dir / "ro", dir / "frozen"}) {
    SCOPED_TRACE(dest);
    const auto why = destination_unwritable(dest);
    if (!why) {  // no ASSERT: the folder must lose its flag below, or it cannot be removed
      ADD_FAILURE() << "taken as writable";
      continue;
    }
    const SortingPlan plan = plan_into(dest);
    EXPECT_EQ(plan.unwritable, *why);
    const PlanSummary s = summarize(plan);
    EXPECT_EQ(s.failures, 2u);
    EXPECT_EQ(s.to_place, 0u);
    for (std::size_t row = 0; row < plan.rows.size(); ++row) {
      const auto notes = notes_of(plan, row);
      EXPECT_EQ(notes.front().kind, NoteKind::Unwritable);
      EXPECT_EQ(notes.front().text, *why);
    }
  }
  flags &= ~FS_IMMUTABLE_FL;
  ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  ::close(fd);

  // A folder of another user's without write permission, seen as a user.
  test::make_dirs(dir / "theirs");
  ::chmod((dir / "theirs").c_str(), 0555);
  ::chmod(dir.path().c_str(), 0755);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) _exit(2);
    _exit(destination_unwritable(dir / "theirs") && !destination_unwritable("/tmp") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A long list: groups whose rows lie far apart (across the ticks that let a
// window answer), numbered by their first row, their rows in list order, and
// the first row of each the one placed; a failed row belongs to no group.
TEST(FindClashes, GroupsRowsFarApartInALongListAndTicksMeanwhile) {
  SortingPlan plan;
  plan.destination = "/d/";
  plan.name_case = NameCase::Sensitive;
  const std::size_t n = 30000;
  for (std::size_t i = 0; i < n; ++i) {
    RowPlan row;
    row.target_path = "/d/A/" + std::to_string(i) + ".mp3";
    row.below_destination = 3;
    plan.rows.push_back(std::move(row));
  }
  const auto target = [&](std::size_t r, const std::string& name) {
    plan.rows[r].target_path = "/d/" + name;
  };
  target(20000, "A/5.mp3");  // the same target as row 5
  target(29000, "A/5.mp3");
  target(9000, "Caf\xC3\xA9/x.mp3");    // alike in case with row 25000
  target(25000, "caf\xC3\xA9/X.mp3");   // and in form and case with row 12000
  target(12000, "cafe\xCC\x81/x.mp3");  // (NFD)
  target(100, "A/7.mp3");               // the same target as row 7, but it fails
  plan.rows[100].source_unreadable = true;
  int ticks = 0;
  find_clashes(plan, [&] { ++ticks; });
  EXPECT_GE(ticks, 3);
  ASSERT_EQ(plan.groups.size(), 3u);
  EXPECT_EQ(plan.groups[0], (std::vector<std::size_t>{5, 20000, 29000}));
  EXPECT_EQ(plan.groups[1], (std::vector<std::size_t>{9000, 25000}));         // case
  EXPECT_EQ(plan.groups[2], (std::vector<std::size_t>{9000, 12000, 25000}));  // form and case
  EXPECT_EQ(plan.rows[20000].same_group, 0u);
  EXPECT_EQ(plan.rows[25000].case_group, 1u);
  EXPECT_EQ(plan.rows[12000].form_group, 2u);
  EXPECT_FALSE(plan.rows[12000].case_group);
  EXPECT_FALSE(plan.rows[100].same_group);
  EXPECT_FALSE(plan.rows[7].same_group);
  EXPECT_TRUE(plan.rows[5].will_place);
  EXPECT_FALSE(plan.rows[20000].will_place);
  EXPECT_FALSE(plan.rows[29000].will_place);
  EXPECT_TRUE(plan.rows[25000].will_place);  // case alike only warns where case counts
  EXPECT_TRUE(plan.rows[7].will_place);
  EXPECT_FALSE(plan.rows[100].will_place);
}

TEST(PlanSorting, StopsWhenTheHostAsks) {
  test::TempDir dir;
  test::write_file(dir / "a.mp3", "a");
  struct StoppingHost : test::ListHost {
    using ListHost::ListHost;
    bool stop_requested() const override { return true; }
  } host({dir / "a.mp3", dir / "a.mp3", dir / "a.mp3"});
  Tmusicinfo info;
  const SortingPlan plan = plan_sorting(host, info, dir.path(), SettingsValues{});
  EXPECT_EQ(plan.rows.size(), 1u);
  EXPECT_FALSE(plan.rows[0].same_group);  // the rows not planned clash with nothing
}

struct KeyCase {
  const char* a;
  const char* b;
  bool same_ignoring_case;
  bool same_ignoring_form_and_case;
};

TEST(NameKeys, CaseAndUnicodeFormAsFileSystemsAndPeopleSeeThem) {
  const KeyCase cases[] = {
      {"Song.MP3", "song.mp3", true, true},
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", true, true},  // ÉTÉ, été
      {"caf\xC3\xA9", "cafe\xCC\x81", false, true},            // NFC, NFD
      {"CAF\xC3\x89", "cafe\xCC\x81", false, true},            // and case
      {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xBF\xCF\x82", true,
       true},  // ΣΟΦΟΣ, σοφος (final sigma)
      {"\xD0\x9C\xD0\xB8\xD1\x80", "\xD0\xBC\xD0\xb8\xD1\x80", true, true},  // Мир, мир
      {"Vi\xE1\xBB\x87t", "Vie\xCC\xA3\xCC\x82t", false, true},  // ệ against e, dot, circumflex
      {"Vie\xCC\x82\xCC\xA3t", "Vie\xCC\xA3\xCC\x82t", false, true},  // marks in either order
      {"\xED\x95\x9C", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", false, true},  // 한, its letters
      {"Stra\xC3\x9F"
       "e",
       "STRASSE", false, false},       // ß is no SS in a name
      {"a\xFF", "A\xFF", true, true},  // stray bytes stay
      {"a\xFF", "a\xFE", false, false},
      {"\xC0\xAF", "/", false, false},  // an overlong is no character
      {"Abba", "Abba ", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(case_key(c.a) == case_key(c.b), c.same_ignoring_case);
    EXPECT_EQ(form_and_case_key(c.a) == form_and_case_key(c.b), c.same_ignoring_form_and_case);
  }
}

TEST(FolderNameCase, LooksUpEntriesOrTheFolderItselfWithoutWriting) {
  test::TempDir dir;
  test::make_dirs(dir / "Music/Kestrel");
  test::make_dirs(dir / "Empty");
  test::make_dirs(dir / "123");
  EXPECT_EQ(folder_name_case(dir / "Music"), NameCase::Sensitive);
  EXPECT_EQ(folder_name_case(dir / "Empty/"), NameCase::Sensitive);  // its own name, in its parent
  EXPECT_EQ(folder_name_case(dir / "123"), NameCase::Unknown);       // no letter to swap
  EXPECT_EQ(folder_name_case(dir / "missing"), NameCase::Unknown);

  test::ExfatMount exfat(dir / "exfat.img", dir / "stick");
  if (!exfat.mounted()) GTEST_SKIP() << "no case-insensitive file system: " << exfat.reason();
  EXPECT_EQ(folder_name_case(dir / "stick"),
            NameCase::Unknown);  // empty, and its name is elsewhere
  test::make_dirs(dir / "stick/Music");
  EXPECT_EQ(folder_name_case(dir / "stick/Music"), NameCase::Insensitive);  // by its own name
  EXPECT_EQ(folder_name_case(dir / "stick"), NameCase::Insensitive);
  EXPECT_EQ(all_entries(dir / "stick"), std::vector<std::string>{"Music/"});
}

}  // namespace
}  // namespace kestrune
