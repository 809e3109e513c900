#pragma once
// Mounts for the length of a test: a tmpfs (another file system, or a small
// one), or a folder bound read-only onto itself. Mounting needs root, so
// tests skip without it.

#include <sys/mount.h>

#include <string>
#include <utility>

#include "support/test_support.h"

namespace kestrune::test {

// A mount for the length of a test; mounting needs root, so tests skip
// without it.
class Mount {
 public:
  // A tmpfs of the given size at `where`.
  static Mount tmpfs(const std::string& where, const std::string& options) {
    make_dirs(where);
    Mount m(where);
    m.mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
    return m;
  }
  // `where` itself, bound onto itself and made read-only.
  static Mount read_only(const std::string& where) {
    Mount m(where);
    if (::mount(where.c_str(), where.c_str(), nullptr, MS_BIND, nullptr) != 0) return m;
    m.mounted_ = true;
    if (::mount(nullptr, where.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      m.unmount();
    }
    return m;
  }
  Mount() = default;  // nothing mounted
  Mount(Mount&& other) noexcept : path_(std::move(other.path_)), mounted_(other.mounted_) {
    other.mounted_ = false;
  }
  Mount& operator=(Mount&& other) noexcept {
    if (this != &other) {
      unmount();
      path_ = std::move(other.path_);
      mounted_ = std::exchange(other.mounted_, false);
    }
    return *this;
  }
  ~Mount() { unmount(); }
  bool mounted() const { return mounted_; }
  void unmount() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    mounted_ = false;
  }

 private:
  explicit Mount(std::string path) : path_(std::move(path)) {}
  std::string path_;
  bool mounted_ = false;
};

}  // namespace kestrune::test
