#include "musicinfo/music_info.h"

#include "platform/file.h"
#include "platform/text.h"

namespace kestrune {

void Tmusicinfo::Clear() {
  for (const RecordText& t : kRecordTexts) (this->*t.field).clear();
}

void Tmusicinfo::TakeAlbumValues(const std::string& album_artist, bool compilation,
                                 std::int32_t disc, std::int32_t disc_total) {
  AlbumArtist = album_artist;
  Compilation = compilation;
  Disc = disc > 0 ? std::to_string(disc) : std::string();
  DiscTotal = disc_total > 0 ? std::to_string(disc_total) : std::string();
}

bool Tmusicinfo::Read(const std::string& path) {
  FileName = path;
  Clear();
  // Clear keeps these two, but a file that takes no branch, or whose branch
  // fails before setting them, must not show the previous file's values.
  TagFound = false;
  DurationSeconds = 0;
  Compilation = false;
  Audio = AudioFound::NoReader;
  // The last three characters decide, no dot looked for: "x.mp3", "x.MP3" and
  // "xmp3" all read as MP3.
  const std::string ending = upper_ascii(
      path.size() < 3 ? std::string_view(path) : std::string_view(path).substr(path.size() - 3));
  // The readers of one branch open the file in turn and look at the same
  // blocks; they share one open file and its cached first and last blocks.
  const SharedFileScope shared_reads;
  try {
    for (const auto& entry : kMusicFormats) {
      if (entry.ending != ending || (entry.more_formats && !MoreFormats)) continue;
      switch (entry.format) {
        case MusicFormat::MP3:
          return ReadMP3(path);
        case MusicFormat::OGG:
          return ReadOGG(path);
        case MusicFormat::WMA:
          return ReadWMA(path);
        case MusicFormat::WAV:
          return ReadWAV(path);
        case MusicFormat::FLAC:
          return ReadFLAC(path);
        case MusicFormat::OPUS:
          return ReadOPUS(path);
        case MusicFormat::M4A:
          return ReadM4A(path);
      }
    }
  } catch (...) {
    // Whatever a branch raised ends it; the fields keep what it had set.
  }
  return false;
}

}  // namespace kestrune
