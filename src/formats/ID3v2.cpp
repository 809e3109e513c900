#include "formats/ID3v2.h"

namespace kestrune {

void TID3v2::Reset() {
  TagPresent = false;
  TagVersion = 0;
  TagSize = 0;
  Track = 0;
  Title.clear();
  Artist.clear();
  Album.clear();
  TrackFrameText.clear();
  Year.clear();
  Genre.clear();
  Comment.clear();
  Composer.clear();
  EncodedBy.clear();
  Copyright.clear();
  Language.clear();
  UrlLink.clear();
  SizeText.clear();
}

bool TID3v2::Read(const std::string& path) {
  (void)path;
  Reset();
  return false;
}

}  // namespace kestrune
