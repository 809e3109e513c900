#pragma once
// The endings the music info record reads, in the order it tests them, and
// whether a folder scan lists files with that extension. One table, so the scan
// and the record cannot drift apart.

#include <array>
#include <string_view>

namespace kestrune {

enum class MusicFormat { MP3, OGG, WMA, WAV };

struct MusicFormatEntry {
  MusicFormat format;
  std::string_view ending;  // last three characters of a path, upper case
  bool listed_by_scan;      // a folder scan lists "." + ending
};

inline constexpr std::array<MusicFormatEntry, 4> kMusicFormats = {{
    {MusicFormat::MP3, "MP3", true},
    {MusicFormat::OGG, "OGG", true},
    {MusicFormat::WMA, "WMA", true},
    {MusicFormat::WAV, "WAV", false},
}};

}  // namespace kestrune
