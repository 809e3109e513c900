#include "musicinfo/music_info.h"

namespace kestrune {

// No WAV reader yet: the file reads as untagged.
bool Tmusicinfo::ReadWAV(const std::string&) { return false; }

}  // namespace kestrune
