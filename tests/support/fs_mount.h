#pragma once
// Real file systems for tests, mounted through FUSE as a user meets them on a
// stick, a card, a disk or a share: FAT (fusefat), exFAT (exfat-fuse on a
// loop device), NTFS (ntfs-3g on a loop device) and a folder served over SSH
// (sshfs to an sshd started on localhost). tests/support/fs_mount.sh does
// the mounting, for these tests and for the command-line matrix alike.

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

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

// A file system of one kind ("vfat", "exfat", "ntfs", "sshfs") mounted at
// `where` for the life of the object, its image (or served folder) kept in
// `state`. Needs root and /dev/fuse; `reason` says what was missing.
class FsMount {
 public:
  // `options`: uid=N,gid=N,umask=NNN, for a mount whose files belong to one
  // user (chmod and setting times refused to the others) and that every
  // user may use.
  FsMount(std::string kind, std::string state, std::string where, const std::string& options = {})
      : kind_(std::move(kind)), state_(std::move(state)), where_(std::move(where)) {
    mount(options);
  }
  ~FsMount() { script("remove '" + state_ + "' '" + where_ + "'"); }
  FsMount(const FsMount&) = delete;
  FsMount& operator=(const FsMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  const std::string& kind() const { return kind_; }

  // Unmounted with its files kept, as a stick pulled out.
  bool unmount() {
    mounted_ = false;
    return script("unmount '" + state_ + "' '" + where_ + "'");
  }
  // The same files served again, as a stick plugged in again.
  bool mount(const std::string& options = {}) {
    mounted_ = script("mount " + kind_ + " '" + state_ + "' '" + where_ + "' '" + options + "'");
    return mounted_;
  }

 private:
  bool script(const std::string& args) {
    const std::string command =
        "'" + source_path("tests/support/fs_mount.sh") + "' " + args + " 2>&1 >/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return false;
    std::string out;
    char buf[256];
    while (const std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    const int status = ::pclose(pipe);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    if (status != 0) reason_ = out.empty() ? "fs_mount.sh failed" : out;
    return status == 0;
  }

  std::string kind_, state_, where_, reason_;
  bool mounted_ = false;
};

}  // namespace kestrune::test
