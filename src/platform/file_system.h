#pragma once
// What kind of file system holds a folder. A USB stick, a camera's card, an
// NTFS disk and a Windows share are read by Windows too, so only names that
// Windows can open belong there.

#include <string>
#include <string_view>

namespace kestrune {

struct FileSystemKind {
  // The file system's own name: "ext4", "vfat", "exfat", "ntfs", "cifs",
  // "fuse.sshfs" …; for a FUSE mount the file system found on its source when
  // that is known, else the mount's type ("fuseblk" when nothing said more).
  std::string type;
  bool windows = false;  // Windows reads it: the names placed there must suit Windows
};

// Asks statfs; a FUSE mount is looked up in /proc/self/mountinfo by its
// device number, and a `fuseblk` mount (or a plain `fuse` mount of an image
// file) by probing its source with libblkid. A `fuseblk` mount whose file
// system stays unknown is taken as one Windows reads: FUSE drivers of block
// devices are almost all for Windows' file systems. {"", false} when the
// folder cannot be looked at.
FileSystemKind file_system_kind(const std::string& folder);

// The kind of a FUSE mount from what mountinfo lists for it: its type
// ("fuse", "fuseblk", "fuse.sshfs" …) and its source (a device, an image
// file or any text the driver chose). Probes the source when it is a device
// or a file.
FileSystemKind fuse_mount_kind(std::string_view type, const std::string& source);

// The folder a file system is mounted at that holds path (its real path,
// links followed): the highest folder above it on the same device. "/" for
// the root; empty when path cannot be looked at.
std::string mount_point_of(const std::string& path);

// The file system found on a device or an image file ("vfat", "exfat",
// "ntfs" …), empty when none is found or the source cannot be read.
std::string probe_file_system(const std::string& source);

}  // namespace kestrune
