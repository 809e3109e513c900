// What stands at a taken target (the same bytes, the same recording with
// other tags, another file) and the duplicates within a list, on real files
// re-tagged by mutagen, kid3-cli and ffmpeg, re-encoded and cut short.

#include "sorting/duplicates.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sorting/aside.h"
#include "sorting/existing.h"
#include "support/audio_pairs.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

namespace fs = std::filesystem;

// Every pair of the fixtures, either way round: a byte-identical copy is
// identical, a re-tagged or remuxed one the same recording, a re-encoded or
// cut-short one a different file.
TEST(CompareExisting, TellsEveryPairOfTheFixturesByWhatItHolds) {
  std::size_t identical = 0, same_audio = 0, different = 0;
  for (const test::AudioPair& p : test::audio_pairs()) {
    const bool same_bytes =
        test::read_file(test::audio_pair_file(p.a)) == test::read_file(test::audio_pair_file(p.b));
    const Existing expected = same_bytes ? Existing::Identical
                              : p.same   ? Existing::SameAudio
                                         : Existing::Different;
    for (const bool reversed : {false, true}) {
      const std::string a = test::audio_pair_file(reversed ? p.b : p.a);
      const std::string b = test::audio_pair_file(reversed ? p.a : p.b);
      EXPECT_EQ(compare_existing(a, b), expected) << p.how << (reversed ? " (reversed)" : "");
    }
    (expected == Existing::Identical   ? identical
     : expected == Existing::SameAudio ? same_audio
                                       : different) += 1;
  }
  EXPECT_EQ(identical, 1u);
  EXPECT_GT(same_audio, 25u);
  EXPECT_GT(different, 12u);
}

// One changed tag byte in place (the tag keeps its size, so the files do):
// the bytes differ, the audio does not. Things that are not music files,
// folders and links to nothing are other files; a source that cannot be
// read cannot be told.
TEST(CompareExisting, EdgesOfTheComparison) {
  test::TempDir dir;
  const std::string song = test::read_file(test::audio_pair_file("mp3_cbr.mp3"));
  // The first letter of the title, "Signal Fires" in UTF-16.
  constexpr std::size_t kTitleLetter = 0x17;
  ASSERT_EQ(song.substr(kTitleLetter, 3), std::string("S\0i", 3));
  std::string edited = song;
  edited[kTitleLetter] = 'Z';
  test::write_file(dir / "song.mp3", song);
  test::write_file(dir / "edited.mp3", edited);
  test::write_file(dir / "notes.mp3", "not music");
  test::write_file(dir / "notes2.mp3", "not music");
  test::write_file(dir / "other.mp3", "not music either");
  test::make_dirs(dir / "folder.mp3");
  ASSERT_EQ(::symlink("nowhere", (dir / "dangling.mp3").c_str()), 0);
  ASSERT_EQ(::symlink("song.mp3", (dir / "link.mp3").c_str()), 0);
  const struct {
    const char *source, *target;
    Existing expected;
  } cases[] = {
      {"edited.mp3", "song.mp3", Existing::SameAudio},
      {"notes.mp3", "notes2.mp3", Existing::Identical},
      {"notes.mp3", "other.mp3", Existing::Different},
      {"song.mp3", "notes.mp3", Existing::Different},
      {"song.mp3", "folder.mp3", Existing::Different},
      {"song.mp3", "dangling.mp3", Existing::Different},
      {"song.mp3", "link.mp3", Existing::Identical},
      {"missing.mp3", "song.mp3", Existing::Unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare_existing(dir / c.source, dir / c.target), c.expected)
        << c.source << " at " << c.target;
  }
}

// The file itself under another name is no duplicate to put aside: a hard
// link, a symbolic link to it, another spelling of its path.
TEST(GoesAside, OnlyAnotherFileOfTheSameRecording) {
  test::TempDir dir;
  const std::string song = test::read_file(test::audio_pair_file("mp3_cbr.mp3"));
  test::write_file(dir / "a.mp3", song);
  test::write_file(dir / "copy.mp3", song);
  ASSERT_EQ(::link((dir / "a.mp3").c_str(), (dir / "hard.mp3").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "a.mp3").c_str(), (dir / "soft.mp3").c_str()), 0);
  EXPECT_TRUE(goes_aside(Existing::Identical, dir / "copy.mp3", dir / "a.mp3"));
  EXPECT_TRUE(goes_aside(Existing::SameAudio, dir / "copy.mp3", dir / "a.mp3"));
  EXPECT_FALSE(goes_aside(Existing::Different, dir / "copy.mp3", dir / "a.mp3"));
  EXPECT_FALSE(goes_aside(Existing::Unknown, dir / "copy.mp3", dir / "a.mp3"));
  for (const char* same : {"hard.mp3", "soft.mp3", "./a.mp3"}) {
    EXPECT_FALSE(goes_aside(Existing::Identical, dir / same, dir / "a.mp3")) << same;
  }
}

// A source keeps its path below the outermost listed folder that holds it;
// one listed by itself keeps its name.
TEST(DuplicatesAside, KeepsThePathBelowTheListedFolder) {
  const DuplicatesAside aside("/music/dups", {"/home/me/Music", "/home/me/Music/Rips", "/mnt"});
  EXPECT_EQ(aside.folder, "/music/dups/");
  EXPECT_EQ(aside.path_for("/home/me/Music/Rips/A/01.mp3"), "/music/dups/Rips/A/01.mp3");
  EXPECT_EQ(aside.path_for("/home/me/Music//B/./02.mp3"), "/music/dups/B/02.mp3");
  EXPECT_EQ(aside.path_for("/mnt/x.ogg"), "/music/dups/x.ogg");
  EXPECT_EQ(aside.path_for("/elsewhere/y.mp3"), "/music/dups/y.mp3");
  EXPECT_EQ(aside.path_for("/home/me/Musical/z.mp3"), "/music/dups/z.mp3");
  EXPECT_EQ(DuplicatesAside("/d", {"/"}).path_for("/a/b.mp3"), "/d/a/b.mp3");
}

// A list of fifty files holding three pairs of one recording: a copy byte
// for byte, a copy re-tagged by kid3-cli, and Vorbis comments grown past a
// page by mutagen. A re-encoded and a cut-short copy, and the same file
// listed twice, make no group.
TEST(FindDuplicates, GroupsThreePairsInAListOfFifty) {
  test::TempDir dir;
  std::vector<std::string> samples;
  for (const auto& e : fs::recursive_directory_iterator(test::source_path("samples"))) {
    if (e.is_regular_file()) samples.push_back(e.path().string());
  }
  std::sort(samples.begin(), samples.end());
  ASSERT_GE(samples.size(), 43u);
  std::vector<std::string> list(samples.begin(), samples.begin() + 41);
  const auto add = [&](const std::string& path) {
    list.push_back(path);
    return list.size() - 1;
  };
  fs::copy_file(samples[7], dir / "copy");
  const std::size_t original = 7, copy = add(dir / "copy");
  const std::size_t mp3 = add(test::audio_pair_file("mp3_cbr.mp3"));
  add(test::audio_pair_file("mp3_reencoded.mp3"));
  const std::size_t kid3 = add(test::audio_pair_file("mp3_kid3.mp3"));
  add(test::audio_pair_file("mp3_cut.mp3"));
  const std::size_t ogg = add(test::audio_pair_file("ogg_vorbis.ogg"));
  add(test::audio_pair_file("ogg_vorbis_reencoded.ogg"));
  const std::size_t cover = add(test::audio_pair_file("ogg_vorbis_cover.ogg"));
  add(samples[12]);  // the same file twice
  ASSERT_EQ(list.size(), 50u);

  const DuplicateSearch found = find_duplicates(list);
  EXPECT_FALSE(found.stopped);
  EXPECT_TRUE(found.unreadable.empty());
  EXPECT_EQ(found.files, 49u);
  ASSERT_EQ(found.groups.size(), 3u);
  const struct {
    std::size_t first, second;
    Existing same;
  } expected[] = {
      {original, copy, Existing::Identical},
      {mp3, kid3, Existing::SameAudio},
      {ogg, cover, Existing::SameAudio},
  };
  for (std::size_t g = 0; g < 3; ++g) {
    const DuplicateGroup& group = found.groups[g];
    ASSERT_EQ(group.members.size(), 2u) << g;
    EXPECT_EQ(group.members[0].index, expected[g].first) << g;
    EXPECT_EQ(group.members[0].same, Existing::Unknown) << g;
    EXPECT_EQ(group.members[1].index, expected[g].second) << g;
    EXPECT_EQ(group.members[1].same, expected[g].same) << g;
    EXPECT_EQ(group.audio_hash.size(), 32u);
    EXPECT_GT(group.audio_bytes, 0);
  }

  // Asked to stop, the search says so.
  std::size_t calls = 0;
  EXPECT_TRUE(
      find_duplicates(list, [&](std::size_t, std::size_t) { return ++calls < 10; }).stopped);
}

// Files of no known container are grouped by their bytes alone; a file that
// is gone is named as unreadable.
TEST(FindDuplicates, FilesWithoutKnownAudioGoByTheirBytes) {
  test::TempDir dir;
  test::write_file(dir / "a.mp3", "notes of a song");
  test::write_file(dir / "b.mp3", "notes of a song");
  test::write_file(dir / "c.mp3", "notes of a sonG");
  const DuplicateSearch found =
      find_duplicates({dir / "a.mp3", dir / "gone.mp3", dir / "c.mp3", dir / "b.mp3"});
  ASSERT_EQ(found.groups.size(), 1u);
  EXPECT_EQ(found.groups[0].members[0].index, 0u);
  EXPECT_EQ(found.groups[0].members[1].index, 3u);
  EXPECT_EQ(found.groups[0].members[1].same, Existing::Identical);
  EXPECT_TRUE(found.groups[0].audio_hash.empty());
  EXPECT_EQ(found.unreadable, std::vector<std::size_t>{1});
}

// The committed samples are distinct recordings: none is grouped with another.
TEST(FindDuplicates, NoGroupAmongTheCommittedSamples) {
  std::vector<std::string> samples;
  for (const auto& e : fs::recursive_directory_iterator(test::source_path("samples"))) {
    if (e.is_regular_file()) samples.push_back(e.path().string());
  }
  ASSERT_GT(samples.size(), 50u);
  const DuplicateSearch found = find_duplicates(samples);
  EXPECT_TRUE(found.groups.empty());
  EXPECT_TRUE(found.unreadable.empty());
  EXPECT_EQ(found.files, samples.size());
}

}  // namespace
}  // namespace kestrune
