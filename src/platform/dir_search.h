#pragma once
// Directory search: the entries of one folder in the order the file system
// gives them.

#include <string>
#include <vector>

namespace kestrune {

struct DirEntry {
  std::string name;
  bool is_file = false;    // a regular file, or a symbolic link to one
  bool is_folder = false;  // a real folder (symbolic links to folders are not)
};

// Entries of the folder other than "." and ".."; false (and nothing) when it
// cannot be searched.
bool list_directory(const std::string& folder, std::vector<DirEntry>& out);

// The entries of one folder (the path as given, "." and ".." among them),
// one at a time, for a look that stops at names of interest before asking
// anything more of the file system. The folder is closed with the reader.
class FolderReader {
 public:
  explicit FolderReader(const std::string& folder);
  ~FolderReader();
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;

  // False when the folder cannot be searched (it has no entries then).
  bool is_open() const { return dir_ != nullptr; }
  // The next entry's name; nullptr after the last one.
  const char* next();
  // Whether the entry `next` gave last is a regular file itself (a symbolic
  // link is not): the listing tells, and the file system is asked only where
  // the listing does not say.
  bool regular() const;

 private:
  void* dir_ = nullptr;          // the open folder (a DIR)
  const void* entry_ = nullptr;  // its entry given last (a dirent)
};

}  // namespace kestrune
