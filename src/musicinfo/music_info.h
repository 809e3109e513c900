#pragma once
// The one place the rest of the program asks for the values of a music file:
// Read picks the readers by the path's ending and fills the same fields
// whatever the format.

#include <array>
#include <cstdint>
#include <string>

#include "formats/FLACfile.h"
#include "formats/ID3v1.h"
#include "formats/ID3v2.h"
#include "formats/MP4file.h"
#include "formats/MPEGaudio.h"
#include "formats/OggVorbis.h"
#include "formats/Opusfile.h"
#include "formats/WAVfile.h"
#include "formats/WMAfile.h"
#include "musicinfo/audio_found.h"
#include "musicinfo/music_formats.h"

namespace kestrune {

class Tmusicinfo {
 public:
  // Reader members, one per format branch, reused for every file.
  TID3v1 ID3v1Reader;
  TID3v2 ID3v2Reader;
  TMPEGaudio MPEGReader;
  TOggVorbis OggReader;
  TWMAfile WMAReader;
  TWAVfile WAVReader;
  TFLACfile FLACReader;  // also an .ogg file whose stream is FLAC
  TOpusfile OpusReader;  // also an .ogg file whose stream is Opus
  TMP4file MP4Reader;

  // The MoreFormats setting: when on, paths ending in "LAC" (.flac), "PUS"
  // (.opus) and "M4A" are read too; when off they take no branch.
  bool MoreFormats = false;

  std::string FileName;
  bool TagFound = false;
  std::string Artist;
  std::string Title;
  std::string Album;
  std::string Comment;
  std::string Year;
  std::string Genre;
  std::string Track;
  std::string Bitrate;
  std::string SampleRate;
  std::string DurationText;
  std::int32_t DurationSeconds = 0;
  // What keeps an album together: the album artist, the compilation flag, and
  // the disc number and count of discs as decimal text (empty when the tags
  // hold none). A WAV file and an ID3v1 tag have none of them.
  std::string AlbumArtist;
  bool Compilation = false;
  std::string Disc;
  std::string DiscTotal;
  // Set by every Read, whatever its result.
  AudioFound Audio = AudioFound::NoReader;

  // Empties the texts of kRecordTexts; FileName, TagFound, DurationSeconds
  // and Compilation stay.
  void Clear();
  // Reads the file; true only when a branch found tag values by its own rule.
  // Never throws: a failure inside a branch ends it and gives false, keeping
  // the fields assigned before the failure.
  bool Read(const std::string& path);

 private:
  // The format branches, one per entry of kMusicFormats; each lives in its own
  // file (music_info_<format>.cpp).
  bool ReadMP3(const std::string& path);
  bool ReadOGG(const std::string& path);
  bool ReadWMA(const std::string& path);
  bool ReadWAV(const std::string& path);
  bool ReadFLAC(const std::string& path);
  bool ReadOPUS(const std::string& path);
  bool ReadM4A(const std::string& path);
  // The fields from what the FLAC, Opus or MP4 reader has just read, `year`
  // being that reader's year text (the Ogg branch takes FLAC and Opus streams
  // this way too). Defined in music_info_take.h.
  template <typename Reader>
  bool TakeReader(const Reader& reader, const std::string& year);
  // The album values from one reader's, the texts already UTF-8.
  void TakeAlbumValues(const std::string& album_artist, bool compilation, std::int32_t disc,
                       std::int32_t disc_total);
};

// The record's texts with their names, in the record's order: the ten, then
// the album artist and the disc texts. Clear empties them, `info` prints them
// under these names.
struct RecordText {
  const char* name;
  std::string Tmusicinfo::*field;
};
inline constexpr std::array<RecordText, 13> kRecordTexts{{
    {"Artist", &Tmusicinfo::Artist},
    {"Title", &Tmusicinfo::Title},
    {"Album", &Tmusicinfo::Album},
    {"Comment", &Tmusicinfo::Comment},
    {"Year", &Tmusicinfo::Year},
    {"Genre", &Tmusicinfo::Genre},
    {"Track", &Tmusicinfo::Track},
    {"Bitrate", &Tmusicinfo::Bitrate},
    {"SampleRate", &Tmusicinfo::SampleRate},
    {"DurationText", &Tmusicinfo::DurationText},
    {"AlbumArtist", &Tmusicinfo::AlbumArtist},
    {"Disc", &Tmusicinfo::Disc},
    {"DiscTotal", &Tmusicinfo::DiscTotal},
}};

}  // namespace kestrune
