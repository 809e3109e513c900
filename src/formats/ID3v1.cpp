#include "formats/ID3v1.h"

namespace kestrune {

void TID3v1::Reset() { *this = TID3v1{}; }

bool TID3v1::Read(const std::string& path) {
  (void)path;
  Reset();
  return false;
}

std::string TID3v1::TitleText() const { return LongTitle.empty() ? Title : LongTitle; }
std::string TID3v1::ArtistText() const { return LongArtist.empty() ? Artist : LongArtist; }
std::string TID3v1::AlbumText() const { return LongAlbum.empty() ? Album : LongAlbum; }
std::string TID3v1::CommentText() const { return LongComment.empty() ? Comment : LongComment; }
std::string TID3v1::GenreText() const {
  return GenreCode < GenreCount ? std::string(GenreNames[GenreCode]) : std::string();
}

}  // namespace kestrune
