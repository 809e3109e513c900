#include "formats/APEtag.h"

namespace kestrune {

void TAPEtag::Reset() { *this = TAPEtag{}; }

bool TAPEtag::Read(const std::string& path) {
  (void)path;
  Reset();
  return false;
}

}  // namespace kestrune
