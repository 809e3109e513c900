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

}  // namespace kestrune
