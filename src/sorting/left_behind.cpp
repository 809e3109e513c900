/*
 * Groups a run's rows by source folder, then decides for each folder what happens to the non-music
 * files beside the music and to the folder once it is empty. One FolderAfter carries the state
 * through: source_folders_of fills in rows, names and root, plan_companions sets stay and the
 * targets that place_companions then acts on, and notes_of turns the result into notes. Pruning
 * comes last, since a companion file still in place keeps its folder from being empty. The two
 * pruning functions do not look at CopyFiles, so calling them only for a move is up to the caller.
 */
#include "sorting/left_behind.h"

#include <fnmatch.h>

#include <algorithm>
#include <unordered_map>

#include "platform/dir_search.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "sorting/album_rule.h"
#include "sorting/sorting_run.h"
#include "sorting/source_collection.h"

namespace kestrune {
namespace {

// Works on the text of the path: "/music/a" becomes "/music/a/.." and normalizes to "/music". "/"
// is its own parent.
std::string parent_of(const std::string& folder) {
  return lexically_normal(folder == "/" ? folder : folder + "/..");
}

using Names = std::unordered_set<std::string_view>;

// Whether the folder holds a music file the scan lists, other than those named.
bool holds_music(const std::vector<DirEntry>& entries, const Names& except, bool more_formats) {
  return std::any_of(entries.begin(), entries.end(), [&](const DirEntry& e) {
    return e.is_file && is_listed_music_file(e.name, more_formats) && !except.count(e.name);
  });
}

}  // namespace

// With "*.jpg, *.cue" the comma at 5 ends the first pattern, the blank at 6 gives an empty one
// that is skipped, and "*.cue" runs to the end.
bool is_companion_name(std::string_view name, std::string_view patterns) {
  const std::string file(name);
  std::size_t from = 0;
  while (from < patterns.size()) {
    const std::size_t end = patterns.find_first_of(" \t,;", from);
    const std::string pattern(
        patterns.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
    if (!pattern.empty() &&
        ::fnmatch(pattern.c_str(), file.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0) {
      return true;
    }
    // Without this break, npos + 1 would wrap to 0 and the search would start over for ever.
    if (end == std::string_view::npos) break;
    from = end + 1;
  }
  return false;
}

std::vector<FolderAfter> source_folders_of(const SortingHost& host, std::size_t count) {
  std::vector<FolderAfter> folders;
  std::unordered_map<std::string, std::size_t> index;
  // Runs parallel to folders, by the same index.
  std::vector<bool> alone;  // a row of the folder was added on its own
  for (std::size_t row = 0; row < count; ++row) {
    const std::string path = host.row_path(row);
    std::string key = source_folder_key(path);
    // The key is copied into the index, so it can still be moved into the folder below. The size
    // before the push is the new folder's position.
    const auto [it, added] = index.emplace(key, folders.size());
    if (added) {
      folders.push_back({});
      folders.back().folder = std::move(key);
      alone.push_back(false);
    }
    // Taken only after the push_back, which may move the elements.
    FolderAfter& f = folders[it->second];
    f.rows.push_back(row);
    f.names.emplace_back(file_name_of(path));
    const std::string root = host.row_root(row);
    if (root.empty()) {
      // Only marked here: a later row with a root would fill f.root again, so the roots are
      // cleared after the loop.
      alone[it->second] = true;
      continue;
    }
    // The nearest root of the folder's rows: the one that stops pruning first.
    std::string normal = lexically_normal(absolute_path(root));
    // Roots that hold the same folder are nested, so the longer path is the nearer one: for
    // "/m/rock/a", "/m/rock" wins over "/m".
    if (is_within(f.folder, normal) && normal.size() > f.root.size()) f.root = std::move(normal);
  }
  // Has to come before the sort, which would break the match between alone and folders.
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (alone[i]) folders[i].root.clear();
  }
  // Rows were added in ascending order, so back() is the last one. A row belongs to one folder, so
  // no two compare equal.
  std::sort(folders.begin(), folders.end(), [](const FolderAfter& a, const FolderAfter& b) {
    return a.rows.back() < b.rows.back();
  });
  return folders;
}

// Where the companions have to stay, the early returns keep them in the list with empty targets,
// so that notes_of can still name each one.
void plan_companions(FolderAfter& f, const RowTarget& target_of, const SettingsValues& settings,
                     DestinationNames names, std::unordered_set<std::string>* taken) {
  f.companions.clear();
  f.stay = CompanionsStay::No;
  std::vector<DirEntry> entries;
  if (!list_directory(f.folder, entries)) return;
  const std::string folder = with_trailing_separator(f.folder);
  // Holds views into f.names, which must not change while this set is in use.
  const Names listed(f.names.begin(), f.names.end());
  for (const DirEntry& e : entries) {
    if (!e.is_file || !is_companion_name(e.name, settings.CompanionNames) ||
        is_listed_music_file(e.name, settings.MoreFormats) || listed.count(e.name)) {
      continue;
    }
    f.companions.push_back({folder + e.name, {}, PlaceOutcome::Placed, {}});
  }
  if (f.companions.empty()) return;
  // Fixes which of two companions gets a contested target name, whatever order the directory
  // listing gives.
  std::sort(f.companions.begin(), f.companions.end(),
            [](const CompanionFile& a, const CompanionFile& b) { return a.source < b.source; });

  std::string album_folder;
  for (const std::size_t row : f.rows) {
    const std::string* target = target_of(row);
    if (!target) {
      f.stay = CompanionsStay::NotAllPlaced;
      return;
    }
    const std::string_view folder_of_target = folder_of(*target);
    // Empty means that no target has been seen yet; the first row sets the folder the others are
    // compared with.
    if (album_folder.empty()) {
      album_folder = folder_of_target;
    } else if (folder_of_target != album_folder) {
      f.stay = CompanionsStay::SeveralPlaces;
      return;
    }
  }
  // Moved away, they would leave the rest of an album without them.
  if (!settings.CopyFiles && holds_music(entries, listed, settings.MoreFormats)) {
    f.stay = CompanionsStay::MusicLeft;
    return;
  }
  for (CompanionFile& c : f.companions) {
    c.target =
        album_folder + placed_file_name(std::string(file_name_of(c.source)), settings, names);
    // A name found on disk is not added to taken; otherwise the failed insert shows that an
    // earlier companion has claimed it.
    if (path_exists(c.target) || (taken && !taken->insert(c.target).second)) {
      c.outcome = PlaceOutcome::TargetExists;
    }
  }
}

// The planned outcome is not consulted: each companion is tried, and what its transfer did
// replaces the plan's guess.
void place_companions(FolderAfter& f, const SettingsValues& settings, PlacementRecorder* recorder) {
  if (f.stay != CompanionsStay::No) return;
  // A move's music may have left a file behind after all (a source that
  // changed while it was copied stays).
  std::vector<DirEntry> entries;
  // Nothing is excepted this time: after a move, even a listed file that is still here counts as
  // music left behind.
  if (!settings.CopyFiles && list_directory(f.folder, entries) &&
      holds_music(entries, {}, settings.MoreFormats)) {
    f.stay = CompanionsStay::MusicLeft;
    return;
  }
  const bool copy = settings.CopyFiles;
  for (CompanionFile& c : f.companions) {
    TransferOptions options;
    options.recorder = recorder ? recorder->transfer(c.source, c.target, copy) : nullptr;
    const TransferResult t = copy ? copy_no_overwrite(c.source, c.target, options)
                                  : move_no_overwrite(c.source, c.target, options);
    // The recorder hears of the result before it is judged, and its refusal counts as Failed even
    // when the transfer reports Done.
    const bool refused = recorder && !recorder->transferred(t);
    c.message = t.message;
    c.outcome = refused                                      ? PlaceOutcome::Failed
                : t.outcome == TransferOutcome::Done         ? PlaceOutcome::Placed
                : t.outcome == TransferOutcome::TargetExists ? PlaceOutcome::TargetExists
                                                             : PlaceOutcome::Failed;
  }
}

void prune_emptied(FolderAfter& f, const std::string& destination, PlacementRecorder* recorder) {
  if (f.root.empty()) return;
  const std::string dest = lexically_normal(absolute_path(destination));
  // With root "/m" and folder "/m/a/b" this visits "/m/a/b" and "/m/a", then stops at "/m". The
  // is_within test also ends the walk should a path lie outside the root.
  for (std::string folder = f.folder; folder != f.root && is_within(folder, f.root);
       folder = parent_of(folder)) {
    if (is_within(dest, folder)) return;  // the destination, or a folder that holds it
    std::vector<DirEntry> entries;
    // One folder that stays ends the walk, because its parents then hold at least that folder.
    if (!list_directory(folder, entries) || !entries.empty()) return;
    if (recorder && !recorder->pruning_folder(folder)) return;
    test_step("prune");
    if (!remove_empty_directory(folder)) return;
    test_step("pruned");
    // Listed only once it is really gone, so pruned stays true when a later step stops the walk.
    f.pruned.push_back(folder);
  }
}

// Nothing is removed here, so emptied has to carry over between calls. If "/m/a" holds only "cd1"
// and "cd2", the call for "cd1" stops at "/m/a" because "cd2" is not emptied yet; the call for
// "cd2" then adds both "cd2" and "/m/a".
void plan_pruning(FolderAfter& f, const std::string& destination,
                  const std::unordered_set<std::string>& leaving,
                  std::unordered_set<std::string>& emptied) {
  f.pruned.clear();
  if (f.root.empty()) return;
  const std::string dest = lexically_normal(absolute_path(destination));
  for (std::string folder = f.folder; folder != f.root && is_within(folder, f.root);
       folder = parent_of(folder)) {
    if (is_within(dest, folder)) return;
    std::vector<DirEntry> entries;
    if (!list_directory(folder, entries)) return;
    const std::string prefix = with_trailing_separator(folder);
    for (const DirEntry& e : entries) {
      const std::string path = prefix + e.name;
      // Entries that are not folders are looked up in leaving, so one file that does not go keeps
      // the folder. A folder without entries passes as empty.
      if (!(e.is_folder ? emptied.count(path) : leaving.count(path))) return;
    }
    // Must be added before the step to the parent, whose listing still shows this folder.
    emptied.insert(folder);
    f.pruned.push_back(folder);
  }
}

std::vector<PlanNote> notes_of(const FolderAfter& f) {
  std::vector<PlanNote> notes;
  for (const CompanionFile& c : f.companions) {
    NoteKind kind = NoteKind::CompanionGoes;
    std::string detail;
    // A reason to stay holds for the whole folder and outranks the single outcomes, which were
    // never worked out in that case.
    switch (f.stay) {
      case CompanionsStay::SeveralPlaces:
        kind = NoteKind::CompanionsSeveral;
        break;
      case CompanionsStay::NotAllPlaced:
        kind = NoteKind::CompanionsNotAll;
        break;
      case CompanionsStay::MusicLeft:
        kind = NoteKind::CompanionsMusicLeft;
        break;
      case CompanionsStay::No:
        switch (c.outcome) {
          case PlaceOutcome::Placed:
            // Placed covers both a planned and a finished transfer, so a preview and a run give
            // the same note.
            detail = folder_of(c.target);
            break;
          case PlaceOutcome::TargetExists:
            kind = NoteKind::CompanionThere;
            detail = c.target;
            break;
          case PlaceOutcome::Failed:
            kind = NoteKind::CompanionFailed;
            detail = c.message;
            break;
        }
        break;
    }
    notes.push_back({kind, std::nullopt, c.source, std::move(detail)});
  }
  for (const std::string& folder : f.pruned) {
    notes.push_back({NoteKind::FolderPruned, std::nullopt, folder, {}});
  }
  return notes;
}

}  // namespace kestrune
