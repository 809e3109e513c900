#include <string>

#include "musicinfo/music_info.h"
#include "musicinfo/music_info_take.h"

namespace kestrune {

// FLAC files (native or in Ogg) fill the fields as the Ogg branch does: the
// comment texts as they are, the date whole, the playing time rounded once.
bool Tmusicinfo::ReadFLAC(const std::string& path) {
  FLACReader.Read(path);
  Audio = FLACReader.Valid ? AudioFound::Yes : AudioFound::NoFlacStream;
  return TakeReader(FLACReader, FLACReader.Date);
}

}  // namespace kestrune
