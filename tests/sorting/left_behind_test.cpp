// What a run's files leave behind in their source folders: companion files
// that follow their album (or stay, and why), emptied source folders removed
// up to the folder added to the list and never beyond, each as the preview
// planned it and each taken back by undo.

#include "sorting/left_behind.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "sorting/journal.h"
#include "sorting/sorting_run.h"
#include "sorting/undo.h"
#include "support/list_host.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

namespace fs = std::filesystem;

const std::string kSets = test::source_path("tests/fixtures/album_sets/");

TEST(CompanionNames, PatternsInAnyLetterCaseHiddenFilesOnlyByName) {
  const std::string defaults = SettingsValues().CompanionNames;
  const std::pair<const char*, bool> names[] = {
      {"cover.jpg", true},   {"Cover.JPG", true},   {"folder.png", true},   {"front.jpeg", true},
      {"album.cue", true},   {"EAC rip.LOG", true}, {"back.jpg", false},    {"cover", false},
      {".cover.jpg", false}, {"notes.txt", false},  {"mycover.jpg", false},
  };
  for (const auto& [name, companion] : names) {
    EXPECT_EQ(is_companion_name(name, defaults), companion) << name;
  }
  EXPECT_TRUE(is_companion_name("back.jpg", "*.png;back.*, x"));
  EXPECT_TRUE(is_companion_name(".hidden.nfo", " .*.nfo "));
  EXPECT_FALSE(is_companion_name("cover.jpg", ""));
}

// A folder added to the list (rips/) holding an album with cover, cue sheet
// and log, and one of two discs in a folder each, both with a Folder.jpg.
struct Rips {
  test::TempDir dir;
  std::string rips = dir / "rips", dest = dir / "dest", runs = dir / "state";
  std::vector<std::string> list;
  Rips() {
    test::make_dirs(dest);
    for (int t = 1; t <= 6; ++t) add("guest_track/0" + std::to_string(t) + ".mp3", "Salt Road/");
    for (int d = 1; d <= 2; ++d) {
      for (int t = 1; t <= 3; ++t) {
        const std::string name = "d" + std::to_string(d) + "t" + std::to_string(t) + ".mp3";
        add("two_discs/" + name, "Tide Tables/CD" + std::to_string(d) + "/");
      }
    }
    const std::string cover = test::read_file(kSets + "cover.jpg");
    test::write_file(rips + "/Salt Road/cover.jpg", cover);
    test::write_file(rips + "/Salt Road/album.cue", "FILE \"01.mp3\" MP3\n");
    test::write_file(rips + "/Salt Road/rip.log", "Exact Audio Copy\n");
    test::write_file(rips + "/Tide Tables/CD1/Folder.jpg", cover);
    test::write_file(rips + "/Tide Tables/CD2/Folder.jpg", cover + "another");
  }
  void add(const std::string& set_file, const std::string& folder) {
    test::make_dirs(rips + "/" + folder);
    const std::string path = rips + "/" + folder + std::string(file_name_of(set_file));
    test::write_file(path, test::read_file(kSets + set_file));
    list.push_back(path);
  }
  SettingsValues settings(bool copy) const {
    SettingsValues s;
    s.CopyFiles = copy;
    s.SubFolderIndex = 0;
    s.FormatString = "%a";
    s.KeepAlbums = true;
    s.Companions = true;
    s.PruneSources = true;
    return s;
  }
  test::ListHost host() const {
    test::ListHost h(list);
    h.roots.assign(list.size(), rips);
    return h;
  }
};

// Every note of the plan or the run on what a folder leaves behind, by kind,
// with the paths below the test's folder.
std::multimap<NoteKind, std::string> after_notes(const std::vector<PlanNote>& notes,
                                                 const std::string& base) {
  std::multimap<NoteKind, std::string> out;
  for (const PlanNote& n : notes) {
    if (n.kind < NoteKind::CompanionGoes) continue;
    out.emplace(n.kind, n.text.substr(base.size() + 1));
  }
  return out;
}

TEST(Companions, AMoveTakesThemAlongRemovesEmptiedFoldersAndUndoPutsAllBackByteForByte) {
  Rips r;
  const auto before = test::tree_with_bytes(r.dir.path(), "state");
  const SettingsValues s = r.settings(/*copy=*/false);
  Tmusicinfo info;

  auto preview = r.host();
  const SortingPlan plan = plan_sorting(preview, info, r.dest, s);
  std::vector<PlanNote> planned;
  for (const RowPlan& row : plan.rows)
    planned.insert(planned.end(), row.rare().after.begin(), row.rare().after.end());
  EXPECT_EQ(summarize(plan).companions, 4u);
  EXPECT_EQ(summarize(plan).pruned, 2u);
  EXPECT_EQ(test::tree_with_bytes(r.dir.path(), "state"), before) << "the preview changed the disk";

  auto host = r.host();
  {
    RunJournal journal(r.runs, r.dest, s, source_folders({r.rips + "/"}));
    run_sorting_journaled(host, info, r.dest, s, &journal);
  }
  std::vector<PlanNote> done;
  for (const FolderAfter& f : host.folders) {
    const auto notes = notes_of(f);
    done.insert(done.end(), notes.begin(), notes.end());
  }
  const std::multimap<NoteKind, std::string> expected = {
      {NoteKind::CompanionGoes, "rips/Salt Road/album.cue"},
      {NoteKind::CompanionGoes, "rips/Salt Road/cover.jpg"},
      {NoteKind::CompanionGoes, "rips/Salt Road/rip.log"},
      {NoteKind::FolderPruned, "rips/Salt Road"},
      {NoteKind::CompanionGoes, "rips/Tide Tables/CD1/Folder.jpg"},
      {NoteKind::FolderPruned, "rips/Tide Tables/CD1"},
      // Never over a file that is there: the second disc's picture stays,
      // and with it its folder and the album's.
      {NoteKind::CompanionThere, "rips/Tide Tables/CD2/Folder.jpg"},
  };
  EXPECT_EQ(after_notes(done, r.dir.path()), expected);
  EXPECT_EQ(after_notes(planned, r.dir.path()), expected) << "the preview said otherwise";

  const std::string album = r.dest + "/The Lanterns/Salt Road/";
  EXPECT_EQ(test::read_file(album + "cover.jpg"), before.at("rips/Salt Road/cover.jpg"));
  EXPECT_EQ(test::read_file(album + "album.cue"), before.at("rips/Salt Road/album.cue"));
  EXPECT_EQ(test::read_file(r.dest + "/Ola Brekke/Tide Tables/Folder.jpg"),
            before.at("rips/Tide Tables/CD1/Folder.jpg"));
  EXPECT_EQ(test::list_tree(r.rips), std::vector<std::string>{"Tide Tables/CD2/Folder.jpg"});
  EXPECT_TRUE(test::exists(r.rips)) << "the folder added to the list stays";

  // Undone: every file back, the emptied folders made again, nothing left
  // in the destination.
  const UndoReport report = undo_run(latest_undoable(r.runs)->path, r.runs, false);
  EXPECT_TRUE(report.complete);
  EXPECT_EQ(report.folders_restored, 2u);
  EXPECT_EQ(test::tree_with_bytes(r.dir.path(), "state"), before);
}

TEST(Companions, ACopyLeavesTheOriginalsAndItsUndoRemovesOnlyTheCopies) {
  Rips r;
  const auto before = test::tree_with_bytes(r.dir.path(), "state");
  const auto sources = test::tree_with_bytes(r.rips);
  const SettingsValues s = r.settings(/*copy=*/true);
  auto host = r.host();
  Tmusicinfo info;
  {
    RunJournal journal(r.runs, r.dest, s, source_folders({r.rips + "/"}));
    run_sorting_journaled(host, info, r.dest, s, &journal);
  }
  EXPECT_TRUE(test::exists(r.dest + "/The Lanterns/Salt Road/rip.log"));
  EXPECT_EQ(test::tree_with_bytes(r.rips), sources) << "a copy takes nothing away";
  undo_run(latest_undoable(r.runs)->path, r.runs, false);
  EXPECT_EQ(test::tree_with_bytes(r.dir.path(), "state"), before);
}

// Companion files stay where the folder's files did not all go to one
// folder, and the outcome says why.
TEST(Companions, StayWhenTheFolderIsTornApartAndSayWhy) {
  struct Case {
    const char* what;
    bool copy;
    bool keep_albums;
    bool take_a_target;  // a file of a row's target name is there before the run
    bool unlisted_song;  // a song of the folder is not in the list
    CompanionsStay stay;
  };
  const Case cases[] = {
      {"the compilation's artists apart", true, false, false, false, CompanionsStay::SeveralPlaces},
      {"kept together", true, true, false, false, CompanionsStay::No},
      {"a row not placed", true, true, true, false, CompanionsStay::NotAllPlaced},
      {"a song left behind by a move", false, true, false, true, CompanionsStay::MusicLeft},
      {"a song left behind by a copy", true, true, false, true, CompanionsStay::No},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string in = dir / "in", dest = dir / "dest";
    test::make_dirs(in);
    test::make_dirs(dest);
    std::vector<std::string> list;
    for (int t = 1; t <= 4; ++t) {
      const std::string name = "0" + std::to_string(t) + ".mp3";
      test::write_file(in + "/" + name, test::read_file(kSets + "tcmp_only/" + name));
      if (!(c.unlisted_song && t == 4)) list.push_back(in + "/" + name);
    }
    test::write_file(in + "/cover.jpg", test::read_file(kSets + "cover.jpg"));
    test::write_file(in + "/notes.txt", "not a companion");
    SettingsValues s;
    s.CopyFiles = c.copy;
    s.SubFolderIndex = 2;
    s.KeepAlbums = c.keep_albums;
    s.Companions = true;
    if (c.take_a_target) {
      test::make_dirs(dest + "/Various Artists");
      test::write_file(dest + "/Various Artists/02.mp3", "the user's own");
    }
    test::ListHost host(list);
    Tmusicinfo info;
    test::ListHost preview(list);
    const SortingPlan plan = plan_sorting(preview, info, dest, s);
    run_sorting(host, info, dest, s);
    ASSERT_EQ(host.folders.size(), 1u);
    const FolderAfter& f = host.folders.front();
    EXPECT_EQ(f.stay, c.stay);
    ASSERT_EQ(f.companions.size(), 1u) << "only the cover";
    EXPECT_EQ(f.companions[0].source, in + "/cover.jpg");
    EXPECT_EQ(test::exists(in + "/cover.jpg"), c.copy || c.stay != CompanionsStay::No);
    EXPECT_EQ(test::exists(dest + "/Various Artists/cover.jpg"), c.stay == CompanionsStay::No);
    EXPECT_EQ(notes_of(f).front().kind, plan.rows.back().rare().after.front().kind)
        << "the preview said otherwise";
    EXPECT_EQ(f.rows.back(), list.size() - 1) << "told on the folder's last row";
  }
}

// Emptied source folders go up to the folder that was added to the list,
// which stays, and never beyond; a file added on its own prunes nothing.
TEST(PruneSources, RemovesEmptiedFoldersUpToTheAddedFolderAndUndoMakesThemAgain) {
  struct Case {
    const char* what;
    const char* root;   // below the test's folder; empty: the file was added on its own
    const char* extra;  // a file put beside the song, if any
    const char* dest;   // the destination below the test's folder
    bool copy;
    std::vector<std::string> removed;
  };
  const Case cases[] = {
      {"up to the added folder", "top", nullptr, "dest", false, {"top/a/b/c", "top/a/b", "top/a"}},
      {"the added folder lower down", "top/a/b", nullptr, "dest", false, {"top/a/b/c"}},
      {"a file added on its own", "", nullptr, "dest", false, {}},
      {"a file stays in a parent", "top", "top/a/b/notes.txt", "dest", false, {"top/a/b/c"}},
      {"a hidden file stays", "top", "top/a/b/c/.directory", "dest", false, {}},
      {"not the destination's folder",
       "top",
       nullptr,
       "top/a/dest",
       false,
       {"top/a/b/c", "top/a/b"}},
      {"a copy empties nothing", "top", nullptr, "dest", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string song = dir / "top/a/b/c/song.mp3";
    test::make_dirs(std::string(folder_of(song)));
    test::write_file(song, test::read_file(kSets + "guest_track/01.mp3"));
    if (c.extra) test::write_file(dir / c.extra, "stays");
    test::make_dirs(dir / c.dest);
    const auto before = test::tree_with_bytes(dir.path(), "state");

    SettingsValues s;
    s.CopyFiles = c.copy;
    s.PruneSources = true;
    test::ListHost host({song});
    if (*c.root) host.roots = {dir / c.root};
    test::ListHost preview = host;
    Tmusicinfo info;
    const SortingPlan plan = plan_sorting(preview, info, dir / c.dest, s);
    {
      RunJournal journal(dir / "state", dir / c.dest, s,
                         source_folders({*c.root ? dir / c.root + "/" : song}));
      run_sorting_journaled(host, info, dir / c.dest, s, &journal);
    }
    ASSERT_EQ(host.results[0].outcome, PlaceOutcome::Placed);
    std::vector<std::string> removed, planned;
    for (const FolderAfter& f : host.folders) {
      for (const std::string& p : f.pruned) removed.push_back(p.substr(dir.path().size() + 1));
    }
    for (const PlanNote& n : plan.rows[0].rare().after)
      planned.push_back(n.text.substr(dir.path().size() + 1));
    EXPECT_EQ(removed, c.removed);
    EXPECT_EQ(planned, c.removed) << "the preview said otherwise";
    for (const std::string& p : c.removed) EXPECT_FALSE(test::exists(dir / p));
    if (*c.root) {
      EXPECT_TRUE(test::exists(dir / c.root)) << "the added folder stays";
    }

    undo_run(latest_undoable(dir / "state")->path, dir / "state", false);
    EXPECT_EQ(test::tree_with_bytes(dir.path(), "state"), before);
  }
}

// The journal names each folder removed: undo makes it again even where the
// file that emptied it cannot go back (changed since the run, and kept).
TEST(PruneSources, UndoMakesTheFoldersAgainWhereTheirFileStays) {
  test::TempDir dir;
  const std::string song = dir / "top/a/b/song.mp3";
  test::make_dirs(dir / "top/a/b");
  test::make_dirs(dir / "dest");
  test::write_file(song, test::read_file(kSets + "guest_track/02.mp3"));
  SettingsValues s;
  s.CopyFiles = false;
  s.PruneSources = true;
  test::ListHost host({song});
  host.roots = {dir / "top"};
  Tmusicinfo info;
  {
    RunJournal journal(dir / "state", dir / "dest", s, source_folders({dir / "top/"}));
    run_sorting_journaled(host, info, dir / "dest", s, &journal);
  }
  ASSERT_FALSE(test::exists(dir / "top/a"));
  test::write_file(host.results[0].target_path, "edited since");
  const UndoReport report = undo_run(latest_undoable(dir / "state")->path, dir / "state", false);
  EXPECT_EQ(report.count(UndoOutcome::NotUndone), 1u);
  EXPECT_EQ(report.folders_restored, 2u);
  EXPECT_TRUE(fs::is_directory(dir / "top/a/b"));
  EXPECT_EQ(test::read_file(host.results[0].target_path), "edited since");
}

}  // namespace
}  // namespace kestrune
