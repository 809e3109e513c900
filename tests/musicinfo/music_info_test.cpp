/*
 * Reads a mix of tiny made-up files and real samples through one record and checks how a read
 * picks its branch, what it reports about sound and what it resets. The tests reuse a single
 * record across reads on purpose, so that a value surviving from an earlier file shows up as a
 * failure. Text fields are compared through the shared field table, while flags and numbers are
 * checked by name.
 */
#include "musicinfo/music_info.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace kestrune {
namespace {

// Follows the table's member pointers, so a text added to kRecordTexts is covered here without a
// change. FileName is not among them: it keeps its value where these must all be empty.
std::vector<std::string> texts(const Tmusicinfo& m) {
  std::vector<std::string> out;
  for (const RecordText& t : kRecordTexts) out.push_back(m.*t.field);
  return out;
}

TEST(MusicInfoRead, BranchIsChosenByTheLastThreeCharacters) {
  test::TempDir dir;
  Tmusicinfo info;
  // Branches fill the stream texts even for files they cannot read, so a
  // filled Bitrate shows that a branch ran.
  const std::pair<const char*, const char*> cases[] = {
      {"a.Mp3", "0"}, {"a.ogg", "0"},    {"awma", "0"}, {"a.WAV", "Wave File"},
      {"a.flac", ""}, {"a.mp3.bak", ""}, {"3", ""},
  };
  // The order matters too: a.flac comes right after a.WAV, so its empty Bitrate also proves that
  // "Wave File" was cleared.
  for (const auto& [name, bitrate] : cases) {
    test::write_file(dir / name, std::string(64, '\0'));
    EXPECT_FALSE(info.Read(dir / name)) << name;
    EXPECT_EQ(info.FileName, dir / name);
    EXPECT_EQ(info.Bitrate, bitrate) << name;
  }
}

// Every branch says whether its stream reader found sound, so that a file
// that is none is told apart from an untagged song; the same Read on a real
// file of each format after it finds the sound again.
TEST(MusicInfoRead, SaysWhenAFileIsNotAudio) {
  test::TempDir dir;
  // The two small flac files hold the same bytes and differ only in the setting: on, the FLAC
  // reader finds no stream; off, no reader is asked at all.
  const struct {
    const char* name;
    std::string bytes;
    bool more_formats;
    AudioFound expected;
  } cases[] = {
      {"empty.mp3", "", false, AudioFound::NoMpegFrame},
      {"text.mp3", "These are the words of a song, not its sound.\n", false,
       AudioFound::NoMpegFrame},
      {"random.wma", "\x8f\x13\xa2\x7e\x01\xfe\x55\x42\x99\x10\x3c\xd0\x6b\x21\xe4\x07\x11", false,
       AudioFound::NoAsfHeader},
      {"small.flac", std::string(50, 'f'), true, AudioFound::NoFlacStream},
      {"small2.flac", std::string(50, 'f'), false, AudioFound::NoReader},
      {"noise.ogg", std::string(300, 'O'), false, AudioFound::NoOggStream},
      {"noise.opus", "OggS" + std::string(100, '\0'), true, AudioFound::NoOpusStream},
      {"noise.m4a", std::string(80, 'm'), true, AudioFound::NoMp4Audio},
      {"noise.wav", "RIFF" + std::string(40, '\0'), false, AudioFound::NoWaveHeader},
      {"notes.txt", "text", false, AudioFound::NoReader},
  };
  const std::pair<const char*, bool> real[] = {
      {"mp3/cbr64_mono_no_tag.mp3", false},           {"ogg/tilde_park-blip.ogg", false},
      {"opus/ilse_vos-nachtrit.ogg", false},          {"flac/oggflac_marten_aas-fyr.ogg", false},
      {"wma/marla_quist-tide_pools.wma", false},      {"wav/tone_mono8_8000.wav", false},
      {"flac/aurelie_fontaine-les_quais.flac", true}, {"opus/kasper_holm-morgenrode.opus", true},
      {"m4a/tone_aac_96khz_no_tags.m4a", true},
  };
  Tmusicinfo info;
  for (const auto& c : cases) {
    test::write_file(dir / c.name, c.bytes);
    info.MoreFormats = c.more_formats;
    info.Read(dir / c.name);
    EXPECT_EQ(info.Audio, c.expected) << c.name;
    // The setting stays on the record between reads, so it is assigned before each one. From the
    // second case on, a bad file starts from the Yes of the last sample and must replace it.
    for (const auto& [sample, more] : real) {
      info.MoreFormats = more;
      info.Read(test::source_path(std::string("samples/") + sample));
      EXPECT_EQ(info.Audio, AudioFound::Yes) << sample << " after " << c.name;
    }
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
  // With MoreFormats off this ending takes no branch, so the reset must come from Read itself; a
  // missing .mp3 would leave "0" and "0 Hz" instead.
  EXPECT_FALSE(info.Read("/nonexistent/file.flac"));
  for (const auto& t : texts(info)) EXPECT_EQ(t, "");
  EXPECT_FALSE(info.TagFound);
  EXPECT_FALSE(info.Compilation);
  EXPECT_EQ(info.DurationSeconds, 0);
}

TEST(MusicInfoClear, EmptiesTheTextsOnly) {
  Tmusicinfo info;
  info.FileName = "f";
  // Every text is filled first, as one left empty would pass the check below without being
  // cleared.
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
