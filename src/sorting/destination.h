#pragma once
// A run's destination as the run finds it: the kind of its file system, which
// decides whose rules the names placed there follow, and the folders already
// in it. A folder is listed once, when a level below it is first asked
// about, and the listing then learns of the folders the run makes, so a run
// over many files looks at each folder only once.

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/file_system.h"
#include "sorting/name_compare.h"
#include "sorting/placement.h"

namespace kestrune {

class Destination {
 public:
  // Looks at the file system the destination folder lies on.
  explicit Destination(const std::string& path);
  // A destination whose file system is known already.
  Destination(const std::string& path, FileSystemKind kind);

  const std::string& path() const { return path_; }  // with a trailing separator
  const FileSystemKind& file_system() const { return kind_; }
  DestinationNames names() const {
    return kind_.windows ? DestinationNames::Windows : DestinationNames::Linux;
  }

  // A folder already in `parent` (a full path ending in a separator) whose
  // name differs from `name` only in letter case or Unicode form; nullopt
  // when a folder (or anything else) of that very name is there, or no such
  // folder is. Of several, one differing in case only comes first, then the
  // first in byte order.
  struct Alike {
    std::string name;
    bool case_only = false;  // the same Unicode form, another letter case
  };
  std::optional<Alike> alike(const std::string& parent, const std::string& name);

  // A folder made (or, for a plan, to be made) after its parent was listed.
  void folder_made(const std::string& folder);

  // Where a folder level that is a symbolic link leads when that lies
  // outside the destination (the link's resolved target); nullopt when it is
  // no link, or one that stays inside.
  std::optional<std::string> leads_outside(const std::string& folder);

 private:
  struct Entry {
    std::string name;
    bool folder = false;  // a folder for sure; else perhaps a link to one
  };
  struct Listing {
    std::unordered_set<std::string> names;  // every entry, of any kind
    // Folders (and entries that may be links to folders), by their key with
    // Unicode form and letter case ignored.
    std::unordered_multimap<std::string, Entry> by_key;
  };
  Listing& listing(const std::string& parent);

  std::string path_;
  FileSystemKind kind_;
  std::string real_path_;  // the destination with every link resolved
  std::unordered_map<std::string, Listing> listings_;
  std::unordered_map<std::string, std::optional<std::string>> outside_;
};

// What a look at the folders already in the destination found for one file.
struct FolderFindings {
  // Folders already there whose names differ from a planned level only in
  // letter case, or in Unicode form, as full paths (left alone).
  std::vector<std::string> case_alike, form_alike;
  // Folders already there whose spelling the plan took for a level.
  std::vector<std::string> used;
  // The first level that is a symbolic link leading outside the destination,
  // and where it leads; empty when none.
  std::string outside, outside_target;

  bool empty() const {
    return case_alike.empty() && form_alike.empty() && used.empty() && outside.empty() &&
           outside_target.empty();
  }
};

// Each level of the plan that differs from a folder already there only in
// letter case or Unicode form takes that folder's name (the plan's levels and
// target change). Returns the folders taken.
std::vector<std::string> take_existing_spelling(PlacementPlan& plan, Destination& destination);

// For a plan: what lies in the destination where the file's levels go. With
// `match` the levels take the spelling of folders already there (as the run
// will), and the levels to be made are noted as if made, so that a later
// file follows an earlier one as in the run; otherwise such folders are
// reported, unless they differ in letter case only and the destination
// ignores case (the file then goes into them anyway).
FolderFindings examine_levels(PlacementPlan& plan, Destination& destination, bool match,
                              NameCase name_case);

}  // namespace kestrune
