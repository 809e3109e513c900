#pragma once
// Reader of the ID3v2 tag (versions 2.2, 2.3 and 2.4) at the start of a file:
// whether there is one, its version, its total size and the texts of the
// frames the music info record and the MPEG analysis use.

#include <cstdint>
#include <string>

namespace kestrune {

class ReadOnlyFile;

// Size of an ID3v2 tag in front of another format's data (FLAC, Ogg Opus):
// header, body and footer. The size must be syncsafe (7 bits per byte); a size
// byte with bit 7 set, or a size beyond the end of the file, means no tag (0).
std::int64_t syncsafe_leading_id3v2_size(const ReadOnlyFile& file);

class TID3v2 {
 public:
  bool TagPresent = false;      // the file begins with "ID3"
  std::uint8_t TagVersion = 0;  // major version byte, as found
  std::int32_t TagSize = 0;     // header, frames, padding and footer; 0 when past the file end
  std::string Title;
  std::string Artist;
  std::string Album;
  std::uint16_t Track = 0;     // 0 when absent or not a number
  std::string TrackFrameText;  // the track frame as decoded, e.g. "3/12"
  std::string Year;
  std::string Genre;
  std::string Comment;
  std::string Composer;
  std::string EncodedBy;
  std::string Copyright;
  std::string Language;
  std::string UrlLink;
  std::string SizeText;

  std::string AlbumArtist;     // TPE2
  bool Compilation = false;    // TCMP, else a user text frame described TCMP or COMPILATION
  std::int32_t Disc = 0;       // TPOS "n/m": n; 0 when absent or not a positive number
  std::int32_t DiscTotal = 0;  // TPOS "n/m": m; 0 when not stored

  void Reset();
  // True when the file could be opened and its first ten bytes read, whether
  // or not it holds a tag (TagPresent tells that); false otherwise, the fields
  // as reset.
  bool Read(const std::string& path);
};

}  // namespace kestrune
