#include "musicinfo/music_info.h"

namespace kestrune {

// No OGG reader yet: the file reads as untagged.
bool Tmusicinfo::ReadOGG(const std::string&) { return false; }

}  // namespace kestrune
