#pragma once
// A real case-insensitive file system for tests: exFAT in an image file,
// mounted through FUSE from a loop device.

#include <string>

#include "support/fs_mount.h"

namespace kestrune::test {

// An exFAT file system in an image file (kept beside `image`), attached to a
// loop device and mounted by exfat-fuse at `where` for the life of the
// object. Needs root, a free loop device and /dev/fuse; `reason` says what
// was missing.
class ExfatMount : public FsMount {
 public:
  ExfatMount(const std::string& image, const std::string& where)
      : FsMount("exfat", image + ".state", where) {}
};

}  // namespace kestrune::test
