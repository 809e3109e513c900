#include <string>

#include "musicinfo/music_info.h"
#include "musicinfo/music_info_take.h"

namespace kestrune {

// Opus files (.opus, or .ogg through the Ogg branch) fill the fields as the
// Ogg branch does: the comment texts as they are, the date whole, the playing
// time rounded once.
bool Tmusicinfo::ReadOPUS(const std::string& path) {
  Audio = OpusReader.Read(path) ? AudioFound::Yes : AudioFound::NoOpusStream;
  return TakeReader(OpusReader, OpusReader.Date);
}

}  // namespace kestrune
