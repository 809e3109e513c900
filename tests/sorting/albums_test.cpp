// Albums kept together: the artist the folder level uses, the album rule
// over the whole list, the %A and %d placeholders and a leading "The" last,
// first as rules, then on real ripped albums (tests/fixtures/album_sets/).

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "sorting/album_rule.h"
#include "sorting/placement.h"
#include "sorting/sorting_run.h"
#include "support/list_host.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

PlacementValues tagged(std::string artist, std::string album_artist = {}, bool compilation = false,
                       std::optional<AlbumVerdict> album = std::nullopt) {
  PlacementValues v;
  v.Artist = std::move(artist);
  v.Album = "Blue";
  v.Year = "1999";
  v.Track = "03";
  v.Title = "River";
  v.Disc = "2";
  v.AlbumArtist = std::move(album_artist);
  v.Compilation = compilation;
  v.album = std::move(album);
  return v;
}

std::string target_below(const PlacementValues& v, const SettingsValues& s) {
  return plan_placement("/music/in/song.mp3", "/dest/", v, s).target_path.substr(6);
}

TEST(FolderArtist, AlbumArtistThenCompilationThenTheAlbumsVerdictThenTheArtist) {
  const AlbumVerdict compilation{true, {}}, of_ann{false, "Ann"};
  struct Case {
    const char* what;
    PlacementValues values;
    const char* folder;
  };
  const Case cases[] = {
      {"the album artist first", tagged("Guest", "Ann", true, compilation), "Ann"},
      {"the compilation flag", tagged("Guest", "", true, of_ann), "Various Artists"},
      {"a compilation by the list", tagged("Guest", "", false, compilation), "Various Artists"},
      {"the album's artist by the list", tagged("Guest", "", false, of_ann), "Ann"},
      {"no verdict: the artist", tagged("Guest"), "Guest"},
      {"nothing at all: the fallback", tagged(""), "-no artist-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SettingsValues s;
    s.SubFolderIndex = 2;
    const std::string artist = c.values.Artist.empty() ? kNoArtist : c.values.Artist;
    EXPECT_EQ(target_below(c.values, s), artist + "/song.mp3") << "the box off: the artist";
    s.KeepAlbums = true;
    EXPECT_EQ(target_below(c.values, s), std::string(c.folder) + "/song.mp3");
  }
  // The name of the compilations' folder is a setting, cleaned as a tag value.
  SettingsValues s;
  s.SubFolderIndex = 2;
  s.KeepAlbums = true;
  s.VariousArtists = "Compilations: Mixed";
  EXPECT_EQ(target_below(tagged("Guest", "", true), s), "Compilations_ Mixed/song.mp3");
  s.VariousArtists = "";
  EXPECT_EQ(target_below(tagged("Guest", "", true), s), "Various Artists/song.mp3");
}

TEST(AlbumPlaceholders, WorkInBothPatternsOnlyWithTheBoxTickedAfterTheOtherSteps) {
  SettingsValues s;
  s.SubFolderIndex = 0;
  s.FormatString = "%A - %a (%d)";
  s.ChangeFileName = true;
  s.FormatFileName = "%d-%n %t [%A]";
  const PlacementValues v = tagged("Guest", "Ann");
  EXPECT_EQ(target_below(v, s), "Guest/%A - Blue (%d)/%d-03 River [%A].mp3");
  s.KeepAlbums = true;
  EXPECT_EQ(target_below(v, s), "Ann/Ann - Blue (2)/2-03 River [Ann].mp3");
  // No disc: %d is empty. A value holding %A has it replaced: the step comes later.
  PlacementValues no_disc = tagged("Guest", "Ann");
  no_disc.Disc.clear();
  no_disc.Album = "Best of %A";
  EXPECT_EQ(target_below(no_disc, s), "Ann/Ann - Best of Ann ()/-03 River [Ann].mp3");
  // Album mode: the pattern alone names the folder.
  s.FolderIndex = 1;
  EXPECT_EQ(target_below(v, s), "Ann - Blue (2)/2-03 River [Ann].mp3");
}

TEST(TheLast, MovesALeadingTheOfTheArtistFolderOnly) {
  const std::pair<const char*, const char*> names[] = {
      {"The Beatles", "Beatles, The"},
      {"the band", "band, the"},
      {"THE  CURE", "CURE, THE"},
      {"The", "The"},
      {"The ", "The "},
      {"Theatre", "Theatre"},
      {"Them Crooked", "Them Crooked"},
      {"Beatles, The", "Beatles, The"},
  };
  for (const auto& [name, last] : names) EXPECT_EQ(the_last(name), last) << name;

  SettingsValues s;
  s.SubFolderIndex = 0;
  s.FormatString = "%i - %A";
  s.ChangeFileName = true;
  s.FormatFileName = "%i";
  s.TheLast = true;
  EXPECT_EQ(target_below(tagged("The Lanterns"), s),
            "Lanterns, The/The Lanterns - %A/The Lanterns.mp3");
  s.KeepAlbums = true;
  EXPECT_EQ(target_below(tagged("Guest", "The Lanterns"), s),
            "Lanterns, The/Guest - The Lanterns/Guest.mp3");
  // Only the artist level: a genre or year folder keeps its name.
  s.FolderIndex = 2;
  PlacementValues genre = tagged("The Lanterns");
  genre.Genre = "The Blues";
  EXPECT_EQ(target_below(genre, s), "The Blues/The Lanterns - The Lanterns/The Lanterns.mp3");
}

TEST(AlbumRule, AlbumsByFolderAndTextAndTheirVerdicts) {
  using Keys = std::vector<AlbumKey>;
  const auto album = [](const char* artist, const char* name = "Blue", const char* folder = "/a") {
    return AlbumKey{folder, name, artist};
  };
  const AlbumVerdict various{true, {}};
  const auto of = [](const char* artist) { return AlbumVerdict{false, artist}; };
  struct Case {
    const char* what;
    Keys rows;
    std::vector<std::optional<AlbumVerdict>> verdicts;
  };
  const std::optional<AlbumVerdict> none;
  const Case cases[] = {
      {"a guest track stays with its album",
       {album("Ann"), album("Ann"), album("Guest"), album("Ann")},
       {of("Ann"), of("Ann"), of("Ann"), of("Ann")}},
      {"three artists, none more than half: a compilation",
       {album("Ann"), album("Bob"), album("Cid"), album("Ann")},
       {various, various, various, various}},
      {"half is not more than half",
       {album("Ann"), album("Ann"), album("Bob"), album("Bob")},
       {various, various, various, various}},
      {"fewer than three files: the artist of the first of the most",
       {album("Bob"), album("Ann")},
       {of("Bob"), of("Bob")}},
      {"album and artist compared without letter case; the first spelling",
       {album("ann", "BLUE"), album("Ann"), album("Bob", "blue")},
       {of("ann"), of("ann"), of("ann")}},
      {"another folder is another album",
       {album("Ann"), album("Bob", "Blue", "/b"), album("Ann"), album("Cid", "Blue", "/b")},
       {of("Ann"), of("Bob"), of("Ann"), of("Bob")}},
      {"files without an artist follow; an album without any gets none",
       {album(""), album("Ann"), album("", "Red"), album("", "Red")},
       {of("Ann"), of("Ann"), none, none}},
      {"an empty album is no album", {album("Ann", ""), album("Bob", "")}, {none, none}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AlbumVerdicts got = album_verdicts(c.rows);
    ASSERT_EQ(got.size(), c.verdicts.size());
    for (std::size_t r = 0; r < got.size(); ++r) {
      ASSERT_EQ(got[r].has_value(), c.verdicts[r].has_value()) << "row " << r;
      if (!got[r]) continue;
      EXPECT_EQ(got[r]->compilation, c.verdicts[r]->compilation) << "row " << r;
      EXPECT_EQ(got[r]->artist, c.verdicts[r]->artist) << "row " << r;
    }
  }
}

// The album sets, copied into a temporary folder, every file listed in the
// order a folder scan gives.
struct AlbumSets {
  test::TempDir dir;
  std::string in = dir / "in", dest = dir / "dest";
  std::vector<std::string> list;
  AlbumSets() {
    test::make_dirs(dest);
    const std::string from = test::source_path("tests/fixtures/album_sets/");
    for (const std::string& rel : test::list_tree(from)) {
      if (rel.find('/') == std::string::npos) continue;  // the cover, not a set's
      test::make_dirs(std::string(folder_of(in + "/" + rel)));
      test::write_file(in + "/" + rel, test::read_file(from + rel));
      list.push_back(in + "/" + rel);
    }
  }
  // Each listed file's target below the destination, by its path below `in`.
  std::map<std::string, std::string> targets(const std::vector<PlaceResult>& results) const {
    std::map<std::string, std::string> out;
    for (std::size_t r = 0; r < list.size(); ++r) {
      out[list[r].substr(in.size() + 1)] = results[r].target_path.substr(dest.size() + 1);
    }
    return out;
  }
};

// The sets sorted by artist and album, the files named "%d-%n %t": each
// album lands in one folder under the artist its tags and the list give, both
// discs of the two-disc album side by side without a clash; the preview says
// the same before the run.
TEST(KeepAlbumsTogether, RipsOfEveryKindLandInOneFolderUnderTheirArtist) {
  AlbumSets sets;
  SettingsValues s;
  s.SubFolderIndex = 0;
  s.FormatString = "%a";
  s.ChangeFileName = true;
  s.FormatFileName = "%d-%n %t";
  s.KeepAlbums = true;
  s.TheLast = true;

  test::ListHost preview(sets.list);
  Tmusicinfo info;
  const SortingPlan plan = plan_sorting(preview, info, sets.dest, s);
  EXPECT_EQ(summarize(plan).clashes, 0u);

  test::ListHost host(sets.list);
  run_sorting(host, info, sets.dest, s);
  const auto got = sets.targets(host.results);
  for (std::size_t r = 0; r < sets.list.size(); ++r) {
    EXPECT_EQ(host.results[r].outcome, PlaceOutcome::Placed) << sets.list[r];
    EXPECT_EQ(plan.rows[r].target_path, host.results[r].target_path) << "preview and run differ";
  }
  const std::map<std::string, std::string> expected_folders = {
      {"various_tpe2/", "Various Artists/Summer Radio/"},
      {"tcmp_only/", "Various Artists/Night Drive/"},
      {"no_album_artist/", "Various Artists/"},  // one file writes the album in capitals
      {"guest_track/", "Lanterns, The/Salt Road/"},
      {"two_discs/", "Ola Brekke/Tide Tables/"},
  };
  for (const auto& [source, target] : got) {
    const std::string set = source.substr(0, source.find('/') + 1);
    EXPECT_TRUE(target.starts_with(expected_folders.at(set))) << source << " -> " << target;
  }
  EXPECT_EQ(got.at("guest_track/04.mp3"), "Lanterns, The/Salt Road/-04 Road 4.mp3")
      << "the guest track stays with its album";
  EXPECT_EQ(got.at("no_album_artist/03.mp3"), "Various Artists/HARBOUR SONGS/-03 Harbour 3.mp3");
  EXPECT_EQ(got.at("two_discs/d1t1.mp3"), "Ola Brekke/Tide Tables/1-01 Intro.mp3");
  EXPECT_EQ(got.at("two_discs/d2t1.mp3"), "Ola Brekke/Tide Tables/2-01 Intro.mp3");
  EXPECT_EQ(test::list_tree(sets.dest).size(), sets.list.size());

  // With the box off: each artist of a compilation gets a folder of its own,
  // and the two discs clash ("%d" is literal text).
  s.KeepAlbums = false;
  test::ListHost off(sets.list);
  const SortingPlan apart = plan_sorting(off, info, sets.dest, s);
  for (std::size_t r = 0; r < sets.list.size(); ++r) {
    if (sets.list[r].find("/various_tpe2/01") != std::string::npos) {
      EXPECT_EQ(apart.rows[r].relative_target(), "Ada Moreno/Summer Radio/%d-01 Song 1.mp3");
    }
  }
  EXPECT_EQ(summarize(apart).clashes, 2u) << "1-01 Intro and 2-01 Intro";
}

// A stop while the album keys are read places nothing, however quickly
// they were read (a list of one file).
TEST(KeepAlbumsTogether, AStopWhileTheListIsReadPlacesNothing) {
  AlbumSets sets;
  SettingsValues s;
  s.KeepAlbums = true;
  struct Stopping : test::ListHost {
    using ListHost::ListHost;
    bool stop_requested() const override { return true; }
  };
  for (const auto& list : {sets.list, std::vector<std::string>{sets.list.front()}}) {
    Stopping stopping(list);
    Tmusicinfo info;
    run_sorting(stopping, info, sets.dest, s);
    EXPECT_TRUE(test::list_tree(sets.dest).empty());
    for (const auto& status : stopping.status) EXPECT_EQ(status, "");
  }
}

}  // namespace
}  // namespace kestrune
