// Which file system a folder lies on, and so whether Windows reads it: FUSE
// mounts told apart by their type and by the file system on their source
// (images made by the real mkfs tools; no mounting, so no root needed).

#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fs_mount.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

TEST(FileSystemKind, FuseMountsAreToldByTheirTypeAndTheirSource) {
  test::TempDir dir;
  EXPECT_FALSE(file_system_kind(dir.path()).windows);
  EXPECT_EQ(file_system_kind(dir / "missing").type, "");

  const auto image = [&](const std::string& name, const std::string& mkfs) -> std::string {
    const std::string path = dir / name;
    return test::shell("truncate -s 16M '" + path + "' && PATH=$PATH:/usr/sbin:/sbin " + mkfs +
                       " '" + path + "' >/dev/null")
               ? path
               : std::string();
  };
  const std::string ntfs = image("ntfs.img", "mkfs.ntfs -F -Q");
  const std::string vfat = image("vfat.img", "mkfs.vfat");
  const std::string exfat = image("exfat.img", "mkfs.exfat");
  if (ntfs.empty() || vfat.empty() || exfat.empty()) {
    GTEST_SKIP() << "mkfs.ntfs, mkfs.vfat or mkfs.exfat is missing";
  }
  EXPECT_EQ(probe_file_system(vfat), "vfat");
  EXPECT_EQ(probe_file_system(exfat), "exfat");
  EXPECT_EQ(probe_file_system(ntfs), "ntfs");
  test::write_file(dir / "text", std::string(4096, 'x'));
  EXPECT_EQ(probe_file_system(dir / "text"), "");

  const struct {
    const char* type;
    std::string source;
    const char* expected_type;
    bool windows;
  } cases[] = {
      {"fuse.sshfs", "root@host:/music", "fuse.sshfs", false},
      {"fuse.fusefat", "fusefat", "vfat", true},
      {"fuse.exfat", "/dev/sdb1", "exfat", true},
      {"fuse", ntfs, "ntfs", true},  // ntfs-3g serving an image file
      {"fuseblk", exfat, "exfat", true},
      {"fuse", dir / "text", "fuse", false},
      // A device this user cannot read (or no device at all): unknown, so
      // taken as one that Windows reads.
      {"fuseblk", "/dev/null", "fuseblk", true},
      {"fuse.rclone", "remote:", "fuse.rclone", false},
  };
  for (const auto& c : cases) {
    const FileSystemKind k = fuse_mount_kind(c.type, c.source);
    EXPECT_EQ(k.type, c.expected_type) << c.type << " " << c.source;
    EXPECT_EQ(k.windows, c.windows) << c.type << " " << c.source;
  }
}

}  // namespace
}  // namespace kestrune
