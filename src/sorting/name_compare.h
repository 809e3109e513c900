#pragma once
// Names as file systems and people compare them: ignoring letter case, as
// FAT, exFAT, NTFS and SMB mounts do, and ignoring the Unicode form (a
// precomposed "é" or "e" with a combining accent), which looks the same to a
// person although no such file system treats the two as one name.

#include <string>
#include <string_view>

namespace kestrune {

// Comparison keys of a UTF-8 name; bytes that are not UTF-8 stay distinct.
// Two names with the same key compare equal in that respect.
std::string case_key(std::string_view name);           // letter case ignored
std::string form_and_case_key(std::string_view name);  // form and letter case ignored

// Whether the file system of a folder tells apart names that differ only in
// letter case.
enum class NameCase { Sensitive, Insensitive, Unknown };

// Finds out without writing: an entry of the folder (or, when it holds none
// to compare, the folder's own name in its parent on the same file system) is
// looked up under its case-swapped name. Found as the same file, or found
// while the listing holds no entry of that exact name, means case is ignored
// (some file systems, exFAT through FUSE among them, give a name found that
// way a different inode number); not found means case counts. Unknown when
// there is nothing with a letter in its name to compare.
NameCase folder_name_case(const std::string& folder);

}  // namespace kestrune
