#pragma once
// A real case-insensitive file system for tests: exFAT in an image file,
// mounted through FUSE from a loop device.

#include <cstdio>
#include <optional>
#include <string>

#include "support/test_support.h"

namespace kestrune::test {

// Runs a shell command; its standard output, or nullopt when it fails.
inline std::optional<std::string> shell(const std::string& command) {
  std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buf[256];
  while (const std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  if (::pclose(pipe) != 0) return std::nullopt;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// An exFAT file system in an image file, attached to a loop device and
// mounted by exfat-fuse at `where` for the life of the object. Needs root,
// a free loop device and /dev/fuse; `reason` says what was missing.
class ExfatMount {
 public:
  ExfatMount(const std::string& image, const std::string& where) : where_(where) {
    make_dirs(where);
    if (!shell("truncate -s 64M '" + image + "' && mkfs.exfat '" + image + "'")) {
      reason_ = "mkfs.exfat (exfatprogs) is missing or failed";
      return;
    }
    const auto loop = shell("losetup -f --show '" + image + "'");
    if (!loop || loop->empty()) {
      reason_ = "no loop device could be attached (needs root and /dev/loop-control)";
      return;
    }
    loop_ = *loop;
    if (!shell("mount.exfat-fuse '" + loop_ + "' '" + where + "'")) {
      reason_ = "mount.exfat-fuse (exfat-fuse) is missing or /dev/fuse cannot be used";
      return;
    }
    mounted_ = true;
  }
  ~ExfatMount() {
    if (mounted_) shell("umount '" + where_ + "'");
    if (!loop_.empty()) shell("losetup -d '" + loop_ + "'");
  }
  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string where_, loop_, reason_;
  bool mounted_ = false;
};

}  // namespace kestrune::test
