/*
 * Matches the folder levels of a plan against what is on disk, and finds levels whose links lead
 * out of the destination. Lookups read a parent folder into a cache on first use, and folders made
 * later are added to that cache by name. The functions that walk a plan go from the top level
 * down, because each level is looked up in the folder settled on above it.
 */
#include "sorting/destination.h"

#include "platform/dir_search.h"
#include "platform/file_ops.h"
#include "platform/paths.h"

namespace kestrune {
namespace {

// Splits a full folder path into its parent (with the separator) and its name.
std::pair<std::string, std::string> split_last(const std::string& folder) {
  std::string_view path(folder);
  while (path.size() > 1 && path.back() == kSeparator) path.remove_suffix(1);
  return {std::string(folder_of(path)), std::string(file_name_of(path))};
}

}  // namespace

Destination::Destination(const std::string& path) : Destination(path, file_system_kind(path)) {}

Destination::Destination(const std::string& path, FileSystemKind kind)
    : path_(with_trailing_separator(path)), kind_(std::move(kind)), real_path_(real_path(path)) {}

Destination::Listing& Destination::listing(const std::string& parent) {
  // The entry goes in before the folder is read, so a missing folder is cached as empty and not
  // read again; from then on folder_made adds the names.
  const auto [it, fresh] = listings_.try_emplace(parent);
  if (!fresh) return it->second;
  // A folder that is not there yet lists as empty; the run tells of what it
  // makes in it.
  std::vector<DirEntry> entries;
  list_directory(parent, entries);
  for (const DirEntry& e : entries) {
    it->second.names.insert(e.name);
    // Links to folders count: users link parts of a library to other disks.
    if (!e.is_file)
      it->second.by_key.emplace(form_and_case_key(e.name), Entry{e.name, e.is_folder});
  }
  return it->second;
}

std::optional<Destination::Alike> Destination::alike(const std::string& parent,
                                                     const std::string& name) {
  Listing& l = listing(parent);
  if (l.names.contains(name)) return std::nullopt;
  const auto [first, last] = l.by_key.equal_range(form_and_case_key(name));
  if (first == last) return std::nullopt;
  const std::string mine = case_key(name);
  std::optional<Alike> best;
  for (auto it = first; it != last; ++it) {
    const Entry& other = it->second;
    const Alike candidate{other.name, case_key(other.name) == mine};
    const bool better = !best || (candidate.case_only && !best->case_only) ||
                        (candidate.case_only == best->case_only && other.name < best->name);
    // A possible link is checked on disk only when it would beat the best so far. With "Abba" and
    // "ABBA" there for "abba", both differ in case only, and "ABBA" wins by byte order.
    if (better && (other.folder || is_directory(parent + other.name))) best = candidate;
  }
  return best;
}

void Destination::folder_made(const std::string& folder) {
  const auto [parent, name] = split_last(folder);
  const auto it = listings_.find(parent);
  if (it == listings_.end()) return;  // listed from the disk when first asked about
  // by_key would hold the same name twice, so the set decides: a name already noted, say for an
  // earlier file, adds nothing.
  if (it->second.names.insert(name).second) {
    it->second.by_key.emplace(form_and_case_key(name), Entry{name, true});
  }
}

std::optional<std::string> Destination::leads_outside(const std::string& folder) {
  // The new entry starts empty, so the early returns below leave "not outside" cached for this
  // folder.
  const auto [it, fresh] = outside_.try_emplace(folder);
  if (!fresh) return it->second;
  const auto st = link_status(folder);
  if (!st || !S_ISLNK(st->st_mode)) return std::nullopt;
  const std::string target = real_path(folder);
  if (target.empty() || real_path_.empty()) return std::nullopt;
  // A shared prefix is not enough: for a destination "/music", the target "/music2/x" has '2' at
  // position 6, where a separator must stand.
  const bool inside =
      target == real_path_ ||
      (target.size() > real_path_.size() && target.compare(0, real_path_.size(), real_path_) == 0 &&
       (real_path_.back() == kSeparator || target[real_path_.size()] == kSeparator));
  if (!inside) it->second = target;
  return it->second;
}

std::vector<std::string> take_existing_spelling(PlacementPlan& plan, Destination& destination) {
  std::vector<std::string> used;
  std::string parent = plan.destination;
  for (std::string& level : plan.levels) {
    if (auto found = destination.alike(parent, level)) {
      // The new spelling joins the path before the next level is looked up: with "Abba" on disk,
      // the "gold" of "abba/gold" is sought in "Abba/".
      level = std::move(found->name);
      used.push_back(parent + level);
    }
    parent += level;
    parent += kSeparator;
  }
  if (!used.empty()) rebuild_target_path(plan);
  return used;
}

FolderFindings examine_levels(PlacementPlan& plan, Destination& destination, bool match,
                              NameCase name_case) {
  FolderFindings found;
  // Spellings are settled first, since the walk below notes folders as made and checks links under
  // the final names.
  if (match) found.used = take_existing_spelling(plan, destination);
  std::string folder = plan.destination;
  for (const std::string& level : plan.levels) {
    const std::string parent = folder;
    folder += level;
    if (match) {
      // What the run will make, a later file of the plan finds made.
      destination.folder_made(folder);
    } else if (const auto other = destination.alike(parent, level)) {
      if (!other->case_only) {
        found.form_alike.push_back(parent + other->name);
      } else if (name_case != NameCase::Insensitive) {
        found.case_alike.push_back(parent + other->name);
      }
    }
    if (found.outside.empty()) {
      if (auto target = destination.leads_outside(folder)) {
        found.outside = folder;
        found.outside_target = std::move(*target);
      }
    }
    folder += kSeparator;
  }
  return found;
}

}  // namespace kestrune
