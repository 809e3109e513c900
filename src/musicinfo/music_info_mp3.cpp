#include "musicinfo/music_info.h"

namespace kestrune {

// No MP3 reader yet: the file reads as untagged.
bool Tmusicinfo::ReadMP3(const std::string&) { return false; }

}  // namespace kestrune
