/*
 * Lists one folder in two ways: list_directory collects all entries with their kind settled, while
 * FolderReader steps through them and settles a kind only on request.
 */
#include "platform/dir_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace kestrune {

bool list_directory(const std::string& folder, std::vector<DirEntry>& out) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return false;
  const int dfd = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    DirEntry entry{std::string(name), false, false};
    switch (e->d_type) {
      case DT_REG:
        entry.is_file = true;
        break;
      case DT_DIR:
        entry.is_folder = true;
        break;
      case DT_LNK: {
        // A link counts as a file when it leads to one; links to folders are
        // not followed, so a link cycle cannot loop.
        struct stat st {};
        // Flags of 0 make fstatat follow the link; a dangling one fails here and stays neither
        // file nor folder.
        entry.is_file = ::fstatat(dfd, e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        break;
      }
      case DT_UNKNOWN: {
        // Some file systems leave d_type unset. The entry itself is looked at first, so a link to
        // a folder gets neither flag, and only links cost a second call.
        struct stat st {};
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
          entry.is_folder = S_ISDIR(st.st_mode);
          entry.is_file = S_ISREG(st.st_mode);
          if (S_ISLNK(st.st_mode)) {
            entry.is_file = ::fstatat(dfd, e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
          }
        }
        break;
      }
      default:
        break;  // FIFOs, sockets and devices are not music files
    }
    out.push_back(std::move(entry));
  }
  ::closedir(dir);
  return true;
}

// An empty path is not turned into "." as in list_directory: opendir fails on it and dir_ stays
// null.
FolderReader::FolderReader(const std::string& folder) : dir_(::opendir(folder.c_str())) {}

FolderReader::~FolderReader() {
  if (dir_) ::closedir(static_cast<DIR*>(dir_));
}

const char* FolderReader::next() {
  if (!dir_) return nullptr;
  const dirent* e = ::readdir(static_cast<DIR*>(dir_));
  // The entry lies in the directory stream's own storage, so regular() must be asked before the
  // next call of next().
  entry_ = e;
  return e ? e->d_name : nullptr;
}

bool FolderReader::regular() const {
  const auto* e = static_cast<const dirent*>(entry_);
  if (!e) return false;
  if (e->d_type != DT_UNKNOWN) return e->d_type == DT_REG;
  struct stat st {};
  return ::fstatat(::dirfd(static_cast<DIR*>(dir_)), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode);
}

}  // namespace kestrune
