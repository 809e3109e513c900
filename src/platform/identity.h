#pragma once
// What tells a file apart over time on a given file system.

#include <string>

namespace kestrune {

// Whether the file system holding path (or its nearest existing folder)
// keeps a file's inode number for as long as the file lives, across
// unmounting and mounting again: ext2/3/4, xfs, btrfs, tmpfs, f2fs. Every
// other (FAT, exFAT, NTFS, FUSE, SMB, NFS …) counts as not keeping it.
bool inode_numbers_stable(const std::string& path);

// The granularity of modification times there, in nanoseconds: 2 s where
// inode numbers are not stable (FAT keeps even seconds), else exact.
long long mtime_granularity_ns(const std::string& path);

}  // namespace kestrune
