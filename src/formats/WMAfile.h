#pragma once
// A WMA file is an ASF file. The reader walks the objects of the ASF Header
// Object and takes the stream values from the File Properties and Stream
// Properties Objects and the tag texts from the Content Description and
// Extended Content Description Objects. Only the Header Object is read.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune {

using AsfGuid = std::array<std::uint8_t, 16>;

// GUIDs as their 16 bytes appear in the file.
// 75B22630-668E-11CF-A6D9-00AA0062CE6C
inline constexpr AsfGuid AsfHeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                            0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
// 8CABDCA1-A947-11CF-8EE4-00C00C205365
inline constexpr AsfGuid AsfFilePropertiesObject = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                    0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
// B7DC0791-A9B7-11CF-8EE6-00C00C205365
inline constexpr AsfGuid AsfStreamPropertiesObject = {
    0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11, 0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
// 75B22633-668E-11CF-A6D9-00AA0062CE6C
inline constexpr AsfGuid AsfContentDescriptionObject = {
    0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
// D2D0A440-E307-11D2-97F0-00A0C95EA850
inline constexpr AsfGuid AsfExtendedContentDescriptionObject = {
    0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11, 0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};

// Extended content descriptor names the reader takes, as they compare after
// trimming and upper-casing; the position is the slot in the tag texts.
inline constexpr std::array<std::string_view, 7> ExtendedFieldNames = {
    "WM/TITLE", "WM/AUTHOR", "WM/ALBUMTITLE", "WM/TRACK", "WM/YEAR", "WM/GENRE", "WM/DESCRIPTION"};
// The 1-based track number, preferred over the 0-based WM/TRACK.
inline constexpr std::string_view TrackNumberFieldName = "WM/TRACKNUMBER";

// The descriptors that keep an album together. The compilation flag is also
// taken under the plain name that ffmpeg and kid3-cli write.
inline constexpr std::string_view AlbumArtistFieldName = "WM/ALBUMARTIST";
inline constexpr std::array<std::string_view, 2> CompilationFieldNames = {"WM/ISCOMPILATION",
                                                                          "COMPILATION"};
inline constexpr std::string_view PartOfSetFieldName = "WM/PARTOFSET";  // "1/2"

// Longest text, in UTF-16 code units, kept from one string of the header.
inline constexpr std::size_t MaxFieldUnits = 250;

class TWMAfile {
 public:
  // True when the last Read found an ASF header whose stream values passed the
  // limits. The tag texts are taken whether or not they did.
  bool Valid = false;
  // The file begins with an ASF header object, whatever its stream values.
  bool HeaderFound = false;
  std::int64_t FileSizeBytes = 0;
  std::uint8_t Channels = 0;  // low 8 bits of the channel count
  std::int32_t SampleRateHz = 0;
  // Seconds: the File Properties Object's play duration less its preroll when
  // that is stated and plausible, else file length * 8 / maximum bitrate.
  double PlayingTime = 0;
  std::int32_t AverageBitrate = 0;  // kbit/s, truncated
  // Texts have passed through the system code page and lost every code unit
  // from 0 to 32 at both ends.
  std::u16string Title;
  std::u16string Artist;
  std::u16string Album;
  // From WM/TrackNumber (1-based), failing that WM/Track (0-based) plus one;
  // "n/m" gives n; 0 when neither gives a number.
  std::int32_t Track = 0;
  std::u16string Year;
  std::u16string Genre;
  std::u16string Comment;

  std::u16string AlbumArtist;  // WM/AlbumArtist
  // WM/IsCompilation (a Boolean, a number or a text such as "1").
  bool Compilation = false;
  std::int32_t Disc = 0;       // WM/PartOfSet "n/m": n; 0 when absent or not a positive number
  std::int32_t DiscTotal = 0;  // WM/PartOfSet "n/m": m; 0 when not stored

  void Reset();
  // True when the file could be opened and its header walked without a read
  // error; whether stream values were taken is told by Valid. Never throws.
  bool Read(const std::string& path);
};

}  // namespace kestrune
