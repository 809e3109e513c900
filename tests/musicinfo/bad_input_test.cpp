// Damaged and hostile files through every reader and through a whole sorting
// run: cut copies of every sample, zeros, random bytes, size fields at 0 and
// at their largest. Every read must return (a watchdog turns a hang into a
// failure), raise nothing it does not document, and the run must still place
// every file.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "formats/APEtag.h"
#include "formats/FLACfile.h"
#include "formats/ID3v1.h"
#include "formats/ID3v2.h"
#include "formats/MP4file.h"
#include "formats/MPEGaudio.h"
#include "formats/OggVorbis.h"
#include "formats/Opusfile.h"
#include "formats/WAVfile.h"
#include "formats/WMAfile.h"
#include "musicinfo/music_info.h"
#include "sorting/sorting_run.h"
#include "support/list_host.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

// The file being read, for the watchdog's message.
char g_reading[4096];

extern "C" void on_watchdog(int) {
  static const char text[] = "\nwatchdog: a read did not return: ";
  [[maybe_unused]] auto a = ::write(2, text, sizeof text - 1);
  [[maybe_unused]] auto b = ::write(2, g_reading, std::strlen(g_reading));
  [[maybe_unused]] auto c = ::write(2, "\n", 1);
  _exit(3);
}

// Reads the file with the record (by its ending, with the MoreFormats setting
// off and on) and with every reader directly, whatever its ending. Gives what
// the record found with the setting on.
bool read_everything(const std::string& path) {
  std::snprintf(g_reading, sizeof g_reading, "%s", path.c_str());
  ::signal(SIGALRM, on_watchdog);
  ::alarm(10);
  static Tmusicinfo specified;
  EXPECT_NO_THROW(specified.Read(path)) << path;
  static Tmusicinfo record;
  record.MoreFormats = true;
  EXPECT_NO_THROW(record.Read(path)) << path;
  const bool tagged = !record.Artist.empty() || !record.Album.empty() || !record.Genre.empty() ||
                      !record.Year.empty();

  EXPECT_NO_THROW(TID3v1().Read(path)) << path;
  EXPECT_NO_THROW(TID3v2().Read(path)) << path;
  EXPECT_NO_THROW(TAPEtag().Read(path)) << path;
  TMPEGaudio mpeg;
  EXPECT_NO_THROW(mpeg.Read(path)) << path;
  EXPECT_NO_THROW(mpeg.PlayingTime()) << path;
  TOggVorbis ogg;
  EXPECT_NO_THROW(ogg.Read(path)) << path;  // the file exists, so nothing may be raised
  EXPECT_NO_THROW(ogg.PlayingTime()) << path;
  EXPECT_NO_THROW(TWMAfile().Read(path)) << path;
  TWAVfile wav;
  try {
    wav.Read(path);
  } catch (const WaveFormatError&) {
    // documented for a header whose block align is 0
  } catch (...) {
    ADD_FAILURE() << "TWAVfile::Read raised an undocumented exception on " << path;
  }
  EXPECT_NO_THROW(wav.PlayingTime()) << path;
  TFLACfile flac;
  EXPECT_NO_THROW(flac.Read(path)) << path;
  EXPECT_NO_THROW(flac.AverageBitrate()) << path;
  TMP4file mp4;
  EXPECT_NO_THROW(mp4.Read(path)) << path;
  EXPECT_NO_THROW(mp4.AverageBitrate()) << path;
  TOpusfile opus;
  EXPECT_NO_THROW(opus.Read(path)) << path;
  EXPECT_NO_THROW(opus.AverageBitrate()) << path;
  ::alarm(0);
  return tagged;
}

// Every sample file under samples/, with its bytes.
struct Sample {
  std::string name, extension;
  std::string bytes;
};

std::vector<Sample> samples() {
  std::vector<Sample> out;
  for (const auto& e :
       std::filesystem::recursive_directory_iterator(test::source_path("samples"))) {
    if (!e.is_regular_file()) continue;
    const std::string path = e.path().string();
    out.push_back({e.path().stem().string(), e.path().extension().string(), test::read_file(path)});
  }
  return out;
}

using test::ListHost;

// Runs a copying sort over the files and checks that every one was placed
// whole inside the destination and is still at its source. Returns the host
// for checks of the status words.
ListHost sort_all(const test::TempDir& dir, const std::vector<std::string>& files) {
  const std::string dest = dir / "dest";
  test::make_dirs(dest);
  ListHost host(files);
  Tmusicinfo record;
  record.MoreFormats = true;
  std::snprintf(g_reading, sizeof g_reading, "the sorting run");
  ::signal(SIGALRM, on_watchdog);
  ::alarm(60);
  run_sorting(host, record, dest + "/", SettingsValues{});
  ::alarm(0);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const PlaceResult& r = host.results[i];
    EXPECT_EQ(r.outcome, PlaceOutcome::Placed) << files[i] << ": " << r.message;
    EXPECT_EQ(r.target_path.rfind(dest + "/", 0), 0u) << r.target_path;
    EXPECT_EQ(test::read_file(r.target_path), test::read_file(files[i])) << files[i];
  }
  EXPECT_EQ(test::list_tree(dest).size(), files.size());
  return host;
}

TEST(BadInput, CutCopiesOfEverySampleAreReadAndPlaced) {
  test::TempDir dir;
  test::make_dirs(dir / "in");
  std::vector<std::string> files;
  for (const Sample& s : samples()) {
    const std::size_t size = s.bytes.size();
    // Cuts inside every header and footer the readers look at, and through
    // the middle of the audio.
    std::set<std::size_t> cuts = {0,   1,   2,   3,   4,    5,    8,    9,    10,  11,  12,
                                  13,  16,  20,  26,  27,   28,   29,   30,   32,  36,  44,
                                  45,  46,  54,  58,  64,   100,  128,  129,  200, 256, 300,
                                  417, 500, 512, 835, 1000, 1500, 2000, 3000, 4096};
    for (std::size_t from_end : {1, 3, 10, 32, 33, 127, 128, 129, 160, 200, 1000}) {
      if (from_end < size) cuts.insert(size - from_end);
    }
    for (std::size_t step = 0; step < size; step += size / 10 + 1) cuts.insert(step);
    for (std::size_t cut : cuts) {
      if (cut >= size) continue;
      const std::string path = dir / ("in/" + s.name + "-cut" + std::to_string(cut) + s.extension);
      test::write_file(path, std::string_view(s.bytes).substr(0, cut));
      read_everything(path);
      files.push_back(path);
    }
  }
  ASSERT_GT(files.size(), 500u);
  // A cut file may keep its tag (the ID3v2 tag of an MP3 lies at its start),
  // so only the placement is certain.
  sort_all(dir, files);
}

TEST(BadInput, ZerosAndRandomBytesReadAsNoTagUnderEveryEnding) {
  test::TempDir dir;
  test::make_dirs(dir / "in");
  std::mt19937 random(20261215);
  std::vector<std::string> files;
  for (const char* ext :
       {".mp3", ".ogg", ".wma", ".wav", ".flac", ".m4a", ".opus", ".MP3", ".Ogg", ".txt", ""}) {
    for (std::size_t size : {0, 1, 3, 10, 27, 128, 129, 4096, 70000}) {
      const std::string zeros = dir / ("in/zeros" + std::to_string(size) + ext);
      test::write_file(zeros, std::string(size, '\0'));
      EXPECT_FALSE(read_everything(zeros)) << zeros;
      std::string bytes(size, '\0');
      for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
      const std::string noise = dir / ("in/random" + std::to_string(size) + ext);
      test::write_file(noise, bytes);
      EXPECT_FALSE(read_everything(noise)) << noise;
      files.push_back(zeros);
      files.push_back(noise);
    }
  }
  const ListHost host = sort_all(dir, files);
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(host.status[i], kStatusNoTag) << files[i];
  }
}

// Where a size or count field of each format lies in a sample, found from a
// marker: the field starts `offset` bytes after the start of the marker's first
// (or last) occurrence (before it when negative) and is `width` bytes wide.
struct SizeField {
  const char* sample;  // below samples/
  const char* marker;
  std::size_t marker_length;
  bool last;  // the last occurrence, else the first
  std::ptrdiff_t offset;
  std::size_t width;
  const char* what;
};

const SizeField kSizeFields[] = {
    {"mp3/cbr128_id3v23_utf16.mp3", "ID3", 3, false, 6, 4, "ID3v2 tag size"},
    {"mp3/cbr128_id3v23_utf16.mp3", "ID3", 3, false, 14, 4, "first ID3v2 frame size"},
    {"mp3/vbr_xing_id3v24_utf8.mp3", "ID3", 3, false, 14, 4, "first ID3v2.4 frame size"},
    {"mp3/vbr_xing_id3v24_utf8.mp3", "Xing", 4, false, 8, 4, "Xing frame count"},
    {"mp3/vbr_xing_id3v24_utf8.mp3", "Xing", 4, false, 12, 4, "Xing byte count"},
    {"mp3/cbr112_ape_before_id3v1.mp3", "APETAGEX", 8, true, 12, 4, "APE tag size"},
    {"mp3/cbr112_ape_before_id3v1.mp3", "APETAGEX", 8, true, 16, 4, "APE item count"},
    {"mp3/cbr112_ape_before_id3v1.mp3", "APETAGEX", 8, false, 32, 4, "first APE value size"},
    {"ogg/mira_okonkwo-glass_orchard.ogg", "\x03vorbis", 7, false, 7, 4, "Vorbis vendor length"},
    {"ogg/mira_okonkwo-glass_orchard.ogg", "\x01vorbis", 7, false, 7, 4, "Vorbis version"},
    {"ogg/mira_okonkwo-glass_orchard.ogg", "OggS", 4, true, 6, 8, "last granule position"},
    {"wma/marla_quist-tide_pools.wma", "\x30\x26\xB2\x75", 4, false, 16, 8, "header object size"},
    {"wma/marla_quist-tide_pools.wma", "\x30\x26\xB2\x75", 4, false, 24, 4, "header child count"},
    {"wma/marla_quist-tide_pools.wma", "\x30\x26\xB2\x75", 4, false, 46, 8, "first child size"},
    {"wma/marla_quist-tide_pools.wma", "\x33\x26\xB2\x75", 4, false, 16, 8, "content object size"},
    {"wma/marla_quist-tide_pools.wma", "\x33\x26\xB2\x75", 4, false, 24, 2, "title length"},
    {"wma/marla_quist-tide_pools.wma", "\x40\xA4\xD0\xD2", 4, false, 24, 2, "descriptor count"},
    {"wma/marla_quist-tide_pools.wma", "\x40\xA4\xD0\xD2", 4, false, 26, 2,
     "descriptor name length"},
    {"wav/tone_stereo16_44100.wav", "RIFF", 4, false, 4, 4, "RIFF length"},
    {"wav/tone_stereo16_44100.wav", "RIFF", 4, false, 16, 4, "fmt length"},
    {"wav/tone_stereo16_44100.wav", "RIFF", 4, false, 22, 2, "channel count"},
    {"wav/tone_stereo16_44100.wav", "RIFF", 4, false, 32, 2, "block align"},
    {"wav/tone_stereo16_44100.wav", "RIFF", 4, false, 40, 4, "data length"},
    {"flac/tomas_brandvold-isfjord.flac", "ID3", 3, false, 6, 4, "ID3v2 size before FLAC"},
    {"flac/aurelie_fontaine-les_quais.flac", "fLaC", 4, false, 5, 3, "STREAMINFO length"},
    {"flac/aurelie_fontaine-les_quais.flac", "fLaC", 4, false, 18, 3, "FLAC sample rate"},
    {"flac/aurelie_fontaine-les_quais.flac", "fLaC", 4, false, 22, 4, "FLAC total samples"},
    {"flac/aurelie_fontaine-les_quais.flac", "reference", 9, false, -4, 4, "FLAC vendor length"},
    {"flac/aurelie_fontaine-les_quais.flac", "ARTIST=", 7, false, -4, 4, "FLAC comment length"},
    {"flac/aurelie_fontaine-les_quais.flac", "image/png", 9, false, -11, 3, "PICTURE block length"},
    {"m4a/jonas_ekdahl-morning_ferry.m4a", "moov", 4, false, -4, 4, "moov size"},
    {"m4a/jonas_ekdahl-morning_ferry.m4a", "trak", 4, false, -4, 4, "trak size"},
    {"m4a/jonas_ekdahl-morning_ferry.m4a", "mdhd", 4, false, 16, 4, "mdhd time scale"},
    {"m4a/jonas_ekdahl-morning_ferry.m4a", "mdhd", 4, false, 20, 4, "mdhd duration"},
    {"m4a/jonas_ekdahl-morning_ferry.m4a", "stsd", 4, false, 8, 4, "stsd entry count"},
    {"m4a/jonas_ekdahl-morning_ferry.m4a", "mp4a", 4, false, -4, 4, "sample entry size"},
    {"m4a/jonas_ekdahl-morning_ferry.m4a", "esds", 4, false, 9, 1, "ES descriptor length"},
    {"m4a/jonas_ekdahl-morning_ferry.m4a", "meta", 4, false, -4, 4, "meta size"},
    {"m4a/jonas_ekdahl-morning_ferry.m4a", "ilst", 4, false, -4, 4, "ilst size"},
    {"m4a/jonas_ekdahl-morning_ferry.m4a", "data", 4, false, -4, 4, "first data size"},
    {"m4a/jonas_ekdahl-morning_ferry.m4a", "mdat", 4, false, -4, 4, "mdat size (moov first)"},
    {"m4a/sunniva_aas-lysglimt.m4a", "mdat", 4, false, -4, 4, "mdat size (moov last)"},
    {"m4a/sunniva_aas-lysglimt.m4a", "covr", 4, false, -4, 4, "cover item size"},
    {"opus/linnea_berg-vinterljus.opus", "OpusHead", 8, false, 9, 1, "Opus channel count"},
    {"opus/linnea_berg-vinterljus.opus", "OpusHead", 8, false, 10, 2, "Opus pre-skip"},
    {"opus/linnea_berg-vinterljus.opus", "OpusTags", 8, false, 8, 4, "OpusTags vendor length"},
    {"opus/linnea_berg-vinterljus.opus", "ARTIST=", 7, false, -4, 4, "Opus comment length"},
    {"opus/linnea_berg-vinterljus.opus", "METADATA_BLOCK", 14, false, -4, 4,
     "Opus picture comment length"},
    {"opus/linnea_berg-vinterljus.opus", "OggS", 4, false, 26, 1, "first page segment count"},
    {"opus/linnea_berg-vinterljus.opus", "OggS", 4, true, 6, 8, "Opus last granule position"},
    {"opus/linnea_berg-vinterljus.opus", "OggS", 4, true, 26, 1, "last page segment count"},
    {"flac/oggflac_eira_lund-havbris.oga",
     "\x7F"
     "FLAC",
     5, false, 7, 2, "Ogg FLAC header count"},
    {"flac/oggflac_eira_lund-havbris.oga", "fLaC", 4, false, 5, 3, "Ogg FLAC STREAMINFO length"},
    {"flac/oggflac_eira_lund-havbris.oga", "reference", 9, false, -4, 4, "Ogg FLAC vendor length"},
    {"flac/oggflac_marten_aas-fyr.ogg", "OggS", 4, true, 6, 8, "Ogg FLAC last granule position"},
};

TEST(BadInput, SizeFieldsAtZeroAndAtTheirLargestAreReadAndPlaced) {
  test::TempDir dir;
  test::make_dirs(dir / "in");
  std::vector<std::string> files;
  int n = 0;
  for (const SizeField& f : kSizeFields) {
    const std::string original =
        test::read_file(test::source_path(std::string("samples/") + f.sample));
    const std::string_view marker(f.marker, f.marker_length);
    const std::size_t marker_at = f.last ? original.rfind(marker) : original.find(marker);
    ASSERT_NE(marker_at, std::string::npos) << f.what << " in " << f.sample;
    ASSERT_GE(static_cast<std::ptrdiff_t>(marker_at) + f.offset, 0) << f.what;
    const auto at = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(marker_at) + f.offset);
    ASSERT_LE(at + f.width, original.size()) << f.what;
    for (char fill : {'\0', '\xFF'}) {
      std::string bytes = original;
      bytes.replace(at, f.width, f.width, fill);
      const std::string path = dir / ("in/field" + std::to_string(n++) + "_" +
                                      std::filesystem::path(f.sample).filename().string());
      test::write_file(path, bytes);
      read_everything(path);
      files.push_back(path);
    }
  }
  sort_all(dir, files);
}

// Inputs that once broke a reader (tests/regressions/, most found by fuzzing):
// each is read by every reader and by the record under its own ending, and
// placed. The sanitizer build is where most of them failed.
TEST(BadInput, InputsThatOnceBrokeAReaderAreReadAndPlaced) {
  test::TempDir dir;
  test::make_dirs(dir / "in");
  std::vector<std::string> files;
  for (const auto& e :
       std::filesystem::directory_iterator(test::source_path("tests/regressions"))) {
    if (!e.is_regular_file()) continue;
    const std::string path = dir / ("in/" + e.path().filename().string());
    test::write_file(path, test::read_file(e.path().string()));
    read_everything(path);
    files.push_back(path);
  }
  ASSERT_GE(files.size(), 2u);
  sort_all(dir, files);
}

// Sizes beyond 2 and 4 GB, where a 32-bit size or position would wrap: each
// sample at the start of a sparse file (zeros after it) and at the end of one
// (zeros before it). Only read, never copied.
TEST(BadInput, FilesBeyondTwoAndFourGigabytesAreRead) {
  test::TempDir dir;
  int n = 0;
  for (const Sample& s : samples()) {
    for (std::uint64_t size : {std::uint64_t{0x80000010}, std::uint64_t{0x100000010}}) {
      const std::string head = dir / ("head" + std::to_string(n) + s.extension);
      test::write_file(head, s.bytes);
      ASSERT_EQ(::truncate(head.c_str(), static_cast<off_t>(size)), 0);
      read_everything(head);

      const std::string tail = dir / ("tail" + std::to_string(n) + s.extension);
      test::write_file(tail, "");
      ASSERT_EQ(::truncate(tail.c_str(), static_cast<off_t>(size)), 0);
      std::FILE* f = std::fopen(tail.c_str(), "ab");
      ASSERT_NE(f, nullptr);
      std::fwrite(s.bytes.data(), 1, s.bytes.size(), f);
      std::fclose(f);
      read_everything(tail);
      std::remove(head.c_str());
      std::remove(tail.c_str());
      ++n;
    }
  }
}

}  // namespace
}  // namespace kestrune
