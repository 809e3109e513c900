#pragma once
// What the files of a run leave behind in their source folders, dealt with
// after the last row. Companion files (cover art, cue sheets, rip logs: the
// names of SettingsValues::CompanionNames) follow their album: when every
// listed music file of a source folder was placed into one folder, they are
// placed there too, copied or moved like the music, never over a file that is
// there. After a move, a source folder left with nothing in it is removed,
// then its parent likewise, up to (never including) the folder that was added
// to the list. A preview plans the same from the rows' targets, without
// changing anything.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "settings/settings.h"
#include "sorting/placement.h"
#include "sorting/sorting_plan.h"

namespace kestrune {

class SortingHost;

// Whether a file name matches one of the patterns (separated by blanks,
// commas or semicolons; * and ? as in the shell, letters in any case). A
// hidden name matches only a pattern that begins with a dot.
bool is_companion_name(std::string_view name, std::string_view patterns);

enum class CompanionsStay {
  No,
  SeveralPlaces,  // the folder's files go to several folders
  NotAllPlaced,   // a listed file of the folder is not placed
  MusicLeft,      // a move, and music files not in the list stay in the folder
};

struct CompanionFile {
  std::string source, target;
  // Planned: Placed (it will be) or TargetExists; after the run, what its
  // transfer did.
  PlaceOutcome outcome = PlaceOutcome::Placed;
  std::string message;  // Failed: why
};

// One source folder of the list, its rows, and what becomes of what they
// leave there.
struct FolderAfter {
  std::string folder;              // as source_folder_key gives it
  std::string root;                // the folder added to the list it lies in; empty: none
  std::vector<std::size_t> rows;   // its listed rows, in list order
  std::vector<std::string> names;  // their file names, in the same order
  CompanionsStay stay = CompanionsStay::No;
  std::vector<CompanionFile> companions;  // none when no file of the folder is one
  std::vector<std::string> pruned;        // emptied folders removed (or to remove), deepest first
};

// The source folders of the first `count` rows, in the order of their last
// rows. A folder's root is the folder added to the list that its rows came
// from (the one nearest when they came from several); none when one of them
// was added on its own.
std::vector<FolderAfter> source_folders_of(const SortingHost& host, std::size_t count);

// Where each row of the folder goes: its target, or nullptr when it is not
// (to be) placed.
using RowTarget = std::function<const std::string*(std::size_t row)>;

// Finds the folder's companion files and, from its rows' targets, where they
// go or why they stay. A companion's target name is made as placement makes
// names for this destination; one already taken there (or, with `taken`,
// by a companion planned before, to which those planned now are added) is
// TargetExists.
void plan_companions(FolderAfter& folder, const RowTarget& target_of,
                     const SettingsValues& settings, DestinationNames names,
                     std::unordered_set<std::string>* taken = nullptr);

// Copies or moves (as settings.CopyFiles says) each planned companion file,
// never over a file that is there, each transfer told to the recorder.
void place_companions(FolderAfter& folder, const SettingsValues& settings,
                      PlacementRecorder* recorder);

// Removes the folder when it is empty, then each emptied parent, up to its
// root, never the destination or a folder above it; each told to the recorder
// before it goes. Nothing without a root.
void prune_emptied(FolderAfter& folder, const std::string& destination,
                   PlacementRecorder* recorder);

// What a preview's move would empty, as prune_emptied would find it:
// `leaving` holds the files that go (the source_folder_key of their folder, a
// separator and their name), `emptied` the folders found empty so far, to
// which this folder's are added (and listed in its `pruned`).
void plan_pruning(FolderAfter& folder, const std::string& destination,
                  const std::unordered_set<std::string>& leaving,
                  std::unordered_set<std::string>& emptied);

// The notes on what became (or will become) of a folder's companion files
// and emptied folders, for its last row.
std::vector<PlanNote> notes_of(const FolderAfter& folder);

}  // namespace kestrune
