#pragma once
// The endings the music info record reads, in the order it tests them, and
// which extension a folder scan lists for each. One table, so the scan and the
// record cannot drift apart. The formats marked more_formats are read and
// listed only when the MoreFormats setting is on.

#include <array>
#include <string_view>

namespace kestrune {

enum class MusicFormat { MP3, OGG, WMA, WAV, FLAC, OPUS, M4A };

struct MusicFormatEntry {
  MusicFormat format;
  std::string_view ending;          // last three characters of a path, upper case
  std::string_view scan_extension;  // what a folder scan lists, upper case; empty: nothing
  bool more_formats;                // only with the MoreFormats setting on
};

inline constexpr std::array<MusicFormatEntry, 7> kMusicFormats = {{
    {MusicFormat::MP3, "MP3", ".MP3", false},
    {MusicFormat::OGG, "OGG", ".OGG", false},
    {MusicFormat::WMA, "WMA", ".WMA", false},
    {MusicFormat::WAV, "WAV", "", false},
    {MusicFormat::FLAC, "LAC", ".FLAC", true},
    {MusicFormat::OPUS, "PUS", ".OPUS", true},
    {MusicFormat::M4A, "M4A", ".M4A", true},
}};

}  // namespace kestrune
