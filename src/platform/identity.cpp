#include "platform/identity.h"

#include <sys/vfs.h>

#include <array>
#include <cerrno>

#include "platform/paths.h"

namespace kestrune {
namespace {

// statfs f_type values (linux/magic.h) of file systems that keep inode numbers.
constexpr std::array<unsigned long, 6> kStableInodes = {
    0xEF53,      // ext2, ext3, ext4
    0x58465342,  // xfs
    0x9123683E,  // btrfs
    0x01021994,  // tmpfs
    0xF2F52010,  // f2fs
    0x858458F6,  // ramfs
};

}  // namespace

bool inode_numbers_stable(const std::string& path) {
  std::string at = path.empty() ? "." : path;
  struct statfs fs {};
  while (::statfs(at.c_str(), &fs) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return false;
    const std::string parent = lexically_normal(std::string(folder_of(lexically_normal(at))));
    if (parent == at || parent.empty()) return false;
    at = parent;
  }
  for (const unsigned long type : kStableInodes) {
    if (static_cast<unsigned long>(fs.f_type) == type) return true;
  }
  return false;
}

long long mtime_granularity_ns(const std::string& path) {
  return inode_numbers_stable(path) ? 0 : 2'000'000'000LL;
}

}  // namespace kestrune
