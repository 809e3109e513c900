#pragma once
// The folder scan behind "add folder".

#include <functional>
#include <string>
#include <vector>

namespace kestrune {

// Appends to scan_list every file below the folder of mask_path (a folder, a
// separator and a mask, normally "*.*") whose extension is one the scan lists
// (.MP3, .OGG, .WMA in any letter case, and with more_formats also .FLAC,
// .OPUS and .M4A): depth first, a folder's files before
// its subfolders, each in the order the file system gives them. Folders whose
// name begins with a dot are never entered, symbolic links to folders are not
// followed, and a folder that cannot be searched adds nothing.
// `going_on`, when given, is called after each folder is listed and every few
// thousand files; once it returns false the scan ends there (and returns
// false), so that a window can handle its events during a long scan.
bool ScanFolder(const std::string& mask_path, std::vector<std::string>& scan_list,
                bool more_formats = false, const std::function<bool()>& going_on = {});

// True when a file name has an extension the scan lists.
bool is_listed_music_file(const std::string& file_name, bool more_formats = false);

// The mask path for scanning a chosen folder: the folder, a separator if it
// lacks one, and "*.*".
std::string scan_mask_for(const std::string& folder);

}  // namespace kestrune
