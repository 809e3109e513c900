#include "platform/file_system.h"

#include <blkid/blkid.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <array>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/file_ops.h"

namespace kestrune {
namespace {

struct KnownType {
  unsigned long magic;  // statfs f_type
  const char* name;
  bool windows;
};

// The statfs magic numbers of <linux/magic.h> (and of drivers that keep
// theirs to themselves) for the file systems a run is likely to meet.
constexpr std::array<KnownType, 19> kKnownTypes = {{
    {0xEF53, "ext4", false},  // ext2, ext3 and ext4 share it
    {0x58465342, "xfs", false},     {0x9123683E, "btrfs", false}, {0x01021994, "tmpfs", false},
    {0xF2F52010, "f2fs", false},    {0x2FC12FC1, "zfs", false},   {0x6969, "nfs", false},
    {0x794C7630, "overlay", false}, {0x3153464A, "jfs", false},   {0x52654973, "reiserfs", false},
    {0x4D44, "vfat", true},                                      // msdos and vfat
    {0x2011BAB0, "exfat", true},    {0x5346544E, "ntfs", true},  // the old ntfs driver
    {0x7366746E, "ntfs3", true},    {0xFF534D42, "cifs", true},   {0xFE534D42, "smb3", true},
    {0x517B, "smb", true},          {0x9660, "iso9660", false},   {0x15013346, "udf", false},
}};
constexpr unsigned long kFuseMagic = 0x65735546;

// File systems (as libblkid and FUSE drivers name them) that Windows reads.
constexpr std::array<std::string_view, 11> kWindowsTypes = {
    "vfat", "msdos",      "fat",  "exfat", "ntfs",    "ntfs3",
    "cifs", "lowntfs-3g", "smb3", "smb",   "ntfs-3g",
};

// FUSE drivers (the subtype of "fuse.NAME") of file systems Windows reads,
// with the file system they serve.
struct FuseDriver {
  std::string_view driver, type;
};
constexpr std::array<FuseDriver, 8> kWindowsFuseDrivers = {{
    {"fusefat", "vfat"},
    {"exfat", "exfat"},
    {"exfat-fuse", "exfat"},
    {"ntfs-3g", "ntfs"},
    {"ntfs", "ntfs"},
    {"lowntfs-3g", "ntfs"},
    {"smbnetfs", "cifs"},
    {"fusesmb", "cifs"},
}};

bool is_windows_type(std::string_view type) {
  for (const auto t : kWindowsTypes) {
    if (t == type) return true;
  }
  return false;
}

// A field of mountinfo with its octal escapes (\040 for a blank …) undone.
std::string unescape(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      int value = 0;
      bool octal = true;
      for (std::size_t k = 1; k <= 3; ++k) {
        const char c = field[i + k];
        octal = octal && c >= '0' && c <= '7';
        value = value * 8 + (c - '0');
      }
      if (octal) {
        out += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

struct MountLine {
  std::string type, source;
};

// The type and source of the mount whose device is `device`, as
// /proc/self/mountinfo lists it; the last such line (the mount on top).
std::optional<MountLine> mount_of(dev_t device) {
  std::ifstream info("/proc/self/mountinfo");
  const std::string id = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::optional<MountLine> found;
  for (std::string line; std::getline(info, line);) {
    std::istringstream fields(line);
    std::string mount_id, parent, dev;
    fields >> mount_id >> parent >> dev;
    if (dev != id) continue;
    // Optional fields end at a lone "-"; the type and the source follow.
    std::string field;
    while (fields >> field && field != "-") {
    }
    std::string type, source;
    if (fields >> type >> source) found = MountLine{unescape(type), unescape(source)};
  }
  return found;
}

}  // namespace

std::string mount_point_of(const std::string& path) {
  std::string at = real_path(path);
  if (at.empty()) return {};
  struct stat st {};
  if (::stat(at.c_str(), &st) != 0) return {};
  const dev_t device = st.st_dev;
  while (at != "/") {
    const auto slash = at.rfind('/');
    const std::string parent = slash == 0 ? "/" : at.substr(0, slash);
    if (::stat(parent.c_str(), &st) != 0 || st.st_dev != device) return at;
    at = parent;
  }
  return at;
}

std::string probe_file_system(const std::string& source) {
  struct stat st {};
  if (source.empty() || source.front() != '/' || ::stat(source.c_str(), &st) != 0 ||
      !(S_ISBLK(st.st_mode) || S_ISREG(st.st_mode))) {
    return {};
  }
  blkid_probe probe = blkid_new_probe_from_filename(source.c_str());
  if (!probe) return {};  // cannot be opened (a device needs its group's rights)
  blkid_probe_enable_superblocks(probe, 1);
  blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_TYPE);
  std::string type;
  const char* value = nullptr;
  if (blkid_do_safeprobe(probe) == 0 &&
      blkid_probe_lookup_value(probe, "TYPE", &value, nullptr) == 0 && value) {
    type = value;
  }
  blkid_free_probe(probe);
  return type;
}

FileSystemKind fuse_mount_kind(std::string_view type, const std::string& source) {
  if (type.starts_with("fuse.") || type.starts_with("fuseblk.")) {
    const std::string_view driver = type.substr(type.find('.') + 1);
    for (const auto& d : kWindowsFuseDrivers) {
      if (d.driver == driver) return {std::string(d.type), true};
    }
    // Any other driver names its own file system: sshfs, rclone, gvfs …
    if (!type.starts_with("fuseblk")) return {std::string(type), false};
  }
  const std::string probed = probe_file_system(source);
  if (!probed.empty()) return {probed, is_windows_type(probed)};
  // A block device served through FUSE whose file system could not be named
  // (its device unreadable to this user): most likely exFAT or NTFS.
  const bool block = type.starts_with("fuseblk");
  return {std::string(type), block};
}

FileSystemKind file_system_kind(const std::string& folder) {
  struct statfs fs {};
  struct stat st {};
  const char* path = folder.empty() ? "." : folder.c_str();
  if (::statfs(path, &fs) != 0 || ::stat(path, &st) != 0) return {};
  const auto magic = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul;
  if (magic == kFuseMagic) {
    const auto mount = mount_of(st.st_dev);
    if (!mount) return {"fuse", false};
    return fuse_mount_kind(mount->type, mount->source);
  }
  for (const auto& known : kKnownTypes) {
    if (known.magic == magic) return {known.name, known.windows};
  }
  std::ostringstream hex;
  hex << "0x" << std::hex << magic;
  return {hex.str(), false};
}

}  // namespace kestrune
