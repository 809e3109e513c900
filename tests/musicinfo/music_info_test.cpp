#include "musicinfo/music_info.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace kestrune {
namespace {

std::vector<std::string> texts(const Tmusicinfo& m) {
  return {m.Artist,  m.Title,      m.Album,        m.Comment,     m.Year, m.Genre,    m.Track,
          m.Bitrate, m.SampleRate, m.DurationText, m.AlbumArtist, m.Disc, m.DiscTotal};
}

TEST(MusicInfoRead, BranchIsChosenByTheLastThreeCharacters) {
  test::TempDir dir;
  Tmusicinfo info;
  // Branches fill the stream texts even for files they cannot read, so a
  // filled Bitrate shows that a branch ran.
  const std::pair<const char*, const char*> cases[] = {
      {"a.Mp3", "0"}, {"a.ogg", "0"}, {"awma", "0"}, {"a.WAV", "Wave File"},
      {"a.flac", ""}, {"a.mp3.bak", ""}, {"3", ""},
  };
  for (const auto& [name, bitrate] : cases) {
    test::write_file(dir / name, std::string(64, '\0'));
    EXPECT_FALSE(info.Read(dir / name)) << name;
    EXPECT_EQ(info.FileName, dir / name);
    EXPECT_EQ(info.Bitrate, bitrate) << name;
  }
}

TEST(MusicInfoRead, LeavesNothingOfTheLastFileBehind) {
  Tmusicinfo info;
  info.Artist = "old";
  info.DurationText = "00:01:00";
  info.TagFound = true;
  info.DurationSeconds = 60;
  info.AlbumArtist = info.Disc = info.DiscTotal = "old";
  info.Compilation = true;
  EXPECT_FALSE(info.Read("/nonexistent/file.flac"));
  for (const auto& t : texts(info)) EXPECT_EQ(t, "");
  EXPECT_FALSE(info.TagFound);
  EXPECT_FALSE(info.Compilation);
  EXPECT_EQ(info.DurationSeconds, 0);
}

TEST(MusicInfoClear, EmptiesTheTextsOnly) {
  Tmusicinfo info;
  info.FileName = "f";
  info.Artist = info.Title = info.Album = info.Comment = info.Year = info.Genre = "x";
  info.Track = info.Bitrate = info.SampleRate = info.DurationText = "x";
  info.AlbumArtist = info.Disc = info.DiscTotal = "x";
  info.TagFound = true;
  info.DurationSeconds = 5;
  info.Clear();
  for (const auto& t : texts(info)) EXPECT_EQ(t, "");
  EXPECT_EQ(info.FileName, "f");
  EXPECT_TRUE(info.TagFound);
  EXPECT_EQ(info.DurationSeconds, 5);
}

}  // namespace
}  // namespace kestrune
