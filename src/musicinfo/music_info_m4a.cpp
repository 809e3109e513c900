#include <string>

#include "musicinfo/music_info.h"
#include "musicinfo/music_info_take.h"

namespace kestrune {

// MP4 audio fills the fields as the other branches do. The reader's year is
// already the first four digits of the date the writer stored.
bool Tmusicinfo::ReadM4A(const std::string& path) {
  MP4Reader.Read(path);
  Audio = MP4Reader.Valid ? AudioFound::Yes : AudioFound::NoMp4Audio;
  return TakeReader(MP4Reader, MP4Reader.Year);
}

}  // namespace kestrune
