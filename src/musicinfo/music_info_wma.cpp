#include "musicinfo/music_info.h"

namespace kestrune {

// No WMA reader yet: the file reads as untagged.
bool Tmusicinfo::ReadWMA(const std::string&) { return false; }

}  // namespace kestrune
