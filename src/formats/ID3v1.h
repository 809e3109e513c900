#pragma once
// The ID3v1 tag (layouts 1.0 and 1.1) in the last 128 bytes of a file, the
// Lyrics3 v2.00 block that may lie in front of it, and the genre list that
// turns the tag's genre byte (or an ID3v2 genre reference) into a name.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrune {

inline constexpr std::size_t GenreCount = 148;

// Entries 0 to 79 are the original ID3v1 list, 80 to 147 the common extension.
inline constexpr std::array<std::string_view, GenreCount> GenreNames = {
    "Blues",                   // 0
    "Classic Rock",            // 1
    "Country",                 // 2
    "Dance",                   // 3
    "Disco",                   // 4
    "Funk",                    // 5
    "Grunge",                  // 6
    "Hip-Hop",                 // 7
    "Jazz",                    // 8
    "Metal",                   // 9
    "New Age",                 // 10
    "Oldies",                  // 11
    "Other",                   // 12
    "Pop",                     // 13
    "R&B",                     // 14
    "Rap",                     // 15
    "Reggae",                  // 16
    "Rock",                    // 17
    "Techno",                  // 18
    "Industrial",              // 19
    "Alternative",             // 20
    "Ska",                     // 21
    "Death Metal",             // 22
    "Pranks",                  // 23
    "Soundtrack",              // 24
    "Euro-Techno",             // 25
    "Ambient",                 // 26
    "Trip-Hop",                // 27
    "Vocal",                   // 28
    "Jazz+Funk",               // 29
    "Fusion",                  // 30
    "Trance",                  // 31
    "Classical",               // 32
    "Instrumental",            // 33
    "Acid",                    // 34
    "House",                   // 35
    "Game",                    // 36
    "Sound Clip",              // 37
    "Gospel",                  // 38
    "Noise",                   // 39
    "AlternRock",              // 40
    "Bass",                    // 41
    "Soul",                    // 42
    "Punk",                    // 43
    "Space",                   // 44
    "Meditative",              // 45
    "Instrumental Pop",        // 46
    "Instrumental Rock",       // 47
    "Ethnic",                  // 48
    "Gothic",                  // 49
    "Darkwave",                // 50
    "Techno-Industrial",       // 51
    "Electronic",              // 52
    "Pop-Folk",                // 53
    "Eurodance",               // 54
    "Dream",                   // 55
    "Southern Rock",           // 56
    "Comedy",                  // 57
    "Cult",                    // 58
    "Gangsta",                 // 59
    "Top 40",                  // 60
    "Christian Rap",           // 61
    "Pop/Funk",                // 62
    "Jungle",                  // 63
    "Native American",         // 64
    "Cabaret",                 // 65
    "New Wave",                // 66
    "Psychadelic",             // 67
    "Rave",                    // 68
    "Showtunes",               // 69
    "Trailer",                 // 70
    "Lo-Fi",                   // 71
    "Tribal",                  // 72
    "Acid Punk",               // 73
    "Acid Jazz",               // 74
    "Polka",                   // 75
    "Retro",                   // 76
    "Musical",                 // 77
    "Rock & Roll",             // 78
    "Hard Rock",               // 79
    "Folk",                    // 80
    "Folk-Rock",               // 81
    "National Folk",           // 82
    "Swing",                   // 83
    "Fast Fusion",             // 84
    "Bebob",                   // 85
    "Latin",                   // 86
    "Revival",                 // 87
    "Celtic",                  // 88
    "Bluegrass",               // 89
    "Avantgarde",              // 90
    "Gothic Rock",             // 91
    "Progressive Rock",        // 92
    "Psychedelic Rock",        // 93
    "Symphonic Rock",          // 94
    "Slow Rock",               // 95
    "Big Band",                // 96
    "Chorus",                  // 97
    "Easy Listening",          // 98
    "Acoustic",                // 99
    "Humour",                  // 100
    "Speech",                  // 101
    "Chanson",                 // 102
    "Opera",                   // 103
    "Chamber Music",           // 104
    "Sonata",                  // 105
    "Symphony",                // 106
    "Booty Bass",              // 107
    "Primus",                  // 108
    "Porn Groove",             // 109
    "Satire",                  // 110
    "Slow Jam",                // 111
    "Club",                    // 112
    "Tango",                   // 113
    "Samba",                   // 114
    "Folklore",                // 115
    "Ballad",                  // 116
    "Power Ballad",            // 117
    "Rhythmic Soul",           // 118
    "Freestyle",               // 119
    "Duet",                    // 120
    "Punk Rock",               // 121
    "Drum Solo",               // 122
    "A capella",               // 123
    "Euro-House",              // 124
    "Dance Hall",              // 125
    "Goa",                     // 126
    "Drum & Bass",             // 127
    "Club-House",              // 128
    "Hardcore",                // 129
    "Terror",                  // 130
    "Indie",                   // 131
    "BritPop",                 // 132
    "Negerpunk",               // 133
    "Polsk Punk",              // 134
    "Beat",                    // 135
    "Christian Gangsta Rap",   // 136
    "Heavy Metal",             // 137
    "Black Metal",             // 138
    "Crossover",               // 139
    "Contemporary Christian",  // 140
    "Christian Rock",          // 141
    "Merengue",                // 142
    "Salsa",                   // 143
    "Thrash Metal",            // 144
    "Anime",                   // 145
    "JPop",                    // 146
    "Synthpop",                // 147
};

class TID3v1 {
 public:
  // Text fields are UTF-8. The byte rules (trimming, the 30-byte limit of the
  // long fields, the 4-byte year, zero bytes kept inside) work on the bytes as
  // read; only then are the bytes turned into text.
  bool TagPresent = false;
  std::uint8_t TagVersion = 1;  // 1: ID3v1.0 layout, 2: ID3v1.1 layout
  std::string Title;
  std::string Artist;
  std::string Album;
  std::string Year;
  std::string Comment;
  std::uint8_t Track = 0;
  std::uint8_t GenreCode = 255;  // 255 when there is no tag
  bool LyricsPresent = false;
  std::int32_t LyricsSize = 0;
  std::string LongArtist;  // set only when a value is longer than 30 bytes
  std::string LongAlbum;
  std::string LongTitle;
  std::string LongComment;
  std::string ImageLink;
  std::string LyricsAuthor;
  std::string Lyrics;

  void Reset();
  // Reads the tag and the Lyrics3 block. True when every file access
  // succeeded; a found tag is told by TagPresent. Never throws.
  bool Read(const std::string& path);

  std::string TitleText() const;
  std::string ArtistText() const;
  std::string AlbumText() const;
  std::string CommentText() const;
  std::string GenreText() const;

 private:
  // fixed_field: the bytes are a whole fixed-width field of the tag, whose end
  // may have cut a character in two; Lyrics3 values have exact lengths.
  void SetTitle(std::string_view bytes, bool fixed_field);
  void SetArtist(std::string_view bytes, bool fixed_field);
  void SetAlbum(std::string_view bytes, bool fixed_field);
  void SetComment(std::string_view bytes, bool fixed_field);
  void SetYear(std::string_view bytes);
  // The last 128 bytes of the file: the tag when they begin with "TAG".
  void ParseTag(std::span<const std::uint8_t, 128> tag);
  // The Lyrics3 block from "LYRICSBEGIN" on to the end of the file, its size
  // field at size_field. False when a field runs past the end of the bytes.
  bool ParseLyrics(std::span<const std::uint8_t> block, std::size_t size_field);
};

}  // namespace kestrune
