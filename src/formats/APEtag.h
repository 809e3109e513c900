#pragma once
// The APE tag (versions 1 and 2) at the end of a file, before an ID3v1 tag
// when there is one. Eight items are read; at most 250 bytes of any value.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune {

// The item keys read, matched without regard to ASCII case.
inline constexpr std::array<std::string_view, 8> APEFieldNames = {
    "Title", "Artist", "Album", "Track", "Year", "Genre", "Comment", "Copyright"};

// The items that keep an album together, each with the spellings taggers use,
// the first of them preferred.
inline constexpr std::array<std::string_view, 3> APEAlbumArtistNames = {
    "Album Artist", "AlbumArtist", "Album_Artist"};
inline constexpr std::string_view APECompilationName = "Compilation";
inline constexpr std::string_view APEDiscName = "Disc";  // "1/2"

// The most bytes of one item value that are kept.
inline constexpr std::size_t ItemDataLimit = 250;

class TAPEtag {
 public:
  bool TagPresent = false;
  std::int32_t TagVersion = 0;  // 1000 or 2000; above 1000 values are UTF-8
  std::int32_t TagSize = 0;     // items plus footer, without a header
  // Bytes the whole tag takes at the end of the file: TagSize plus the 32-byte
  // header when the footer's flags announce one; 0 when the sizes do not fit
  // the file.
  std::int64_t TotalSize = 0;
  std::string Title;
  std::string Artist;
  std::string Album;
  std::uint8_t Track = 0;
  std::string Year;
  std::string Genre;
  std::string Comment;
  std::string Copyright;

  // "Album Artist" (or another spelling), "Compilation", "Disc".
  std::string AlbumArtist;
  bool Compilation = false;
  std::int32_t Disc = 0;       // 0 when absent or not a positive number
  std::int32_t DiscTotal = 0;  // "1/2" gives 2; 0 when not stored

  void Reset();
  // True when the footer position could be reached and 32 bytes read there,
  // whether or not they are an APE footer; a found tag is told by TagPresent.
  // Never throws.
  bool Read(const std::string& path);
};

}  // namespace kestrune
