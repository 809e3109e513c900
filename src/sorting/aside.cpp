/*
 * Moves a source whose target already holds the same recording into a duplicates folder.
 * settle_existing drives it: it compares the two files, lets goes_aside decide, and hands over to
 * put_aside, which asks path_for where the file belongs, makes the missing folders and moves it
 * without overwriting. A recorder, when given, hears of each step beforehand; when the move fails,
 * the folders made for it are taken back.
 */
#include "sorting/aside.h"

#include <cerrno>
#include <cstring>

#include "platform/file_ops.h"
#include "platform/paths.h"

namespace kestrune {

DuplicatesAside::DuplicatesAside(const std::string& f, std::vector<std::string> l)
    : folder(with_trailing_separator(lexically_normal(absolute_path(f)))), listed(std::move(l)) {}

// The shortest listed folder that holds the source decides how much of the path is kept: with
// "/music" and "/music/rock" listed, "/music/rock/a.mp3" keeps "rock/a.mp3". Under no listed
// folder, only the file name is kept.
std::string DuplicatesAside::path_for(const std::string& source) const {
  const std::string path = lexically_normal(absolute_path(source));
  std::string_view below = file_name_of(path);
  std::size_t outermost = std::string::npos;
  for (const std::string& l : listed) {
    const std::string base = lexically_normal(l);
    if (base.size() < outermost && path.size() > base.size() && is_within(path, base)) {
      outermost = base.size();
      // Below "/" the path begins right after it.
      below = std::string_view(path).substr(base == "/" ? 1 : base.size() + 1);
    }
  }
  return folder + std::string(below);
}

bool goes_aside(Existing existing, const std::string& source, const std::string& target) {
  if (existing != Existing::Identical && existing != Existing::SameAudio) return false;
  // Two paths with one identity are the same file, so there is no second copy to move away. An
  // identity that cannot be read also leaves the source in place.
  const auto a = file_identity(source), b = file_identity(target);
  return a && b && !(*a == *b);
}

AsideResult put_aside(const std::string& source, const DuplicatesAside& aside,
                      PlacementRecorder* recorder) {
  AsideResult r;
  r.path = aside.path_for(source);
  const auto stays = [&](AsideState state, std::string message) {
    r.state = state;
    r.message = std::move(message);
    return r;
  };
  // Tested before any folder is made, so this result leaves nothing to undo.
  if (path_exists(r.path)) return stays(AsideState::Taken, {});
  // The folders between the chosen one and the file.
  std::vector<std::string> made;
  const auto undo_folders = [&] {
    // Deepest first, since a folder can go only once those inside it are gone.
    for (auto it = made.rbegin(); it != made.rend(); ++it) remove_empty_directory(*it);
  };
  // Starts behind the chosen folder's own separator: for "/dup/" and "/dup/rock/live/a.mp3" the
  // levels are "/dup/rock" and "/dup/rock/live".
  for (std::size_t at = aside.folder.size();
       (at = r.path.find(kSeparator, at)) != std::string::npos; ++at) {
    const std::string level = r.path.substr(0, at);
    if (is_directory(level)) continue;
    if (path_exists(level)) {
      undo_folders();
      return stays(AsideState::Failed, "a file stands where a folder must go: " + level);
    }
    if (recorder && !recorder->making_folder(level)) {
      undo_folders();
      return stays(AsideState::Failed, "the run journal cannot be written");
    }
    // EEXIST means that something took the name since the test above; it is not added to the list,
    // so undoing leaves it alone.
    if (const int err = create_directory(level); err == 0) {
      made.push_back(level);
      test_step("folder");
    } else if (err != EEXIST) {
      undo_folders();
      return stays(AsideState::Failed,
                   "cannot create the folder " + level + ": " + std::strerror(err));
    }
  }
  TransferOptions options;
  options.recorder = recorder ? recorder->transfer(source, r.path, /*copy=*/false) : nullptr;
  options.new_folders = &made;
  const TransferResult t = move_no_overwrite(source, r.path, options);
  if (recorder && !recorder->transferred(t)) {
    undo_folders();
    return stays(AsideState::Failed, t.message);
  }
  if (t.ok()) {
    return stays(AsideState::Moved,
                 t.source_kept ? "its source changed while it was copied, so both are kept" : "");
  }
  undo_folders();
  // The target can still appear after the first test, which gives the same state as finding it
  // there.
  return stays(t.outcome == TransferOutcome::TargetExists ? AsideState::Taken : AsideState::Failed,
               t.message);
}

// True means that putting aside was tried, not that it worked: result.aside tells that. The
// comparison is kept in result.existing even when false is returned.
bool settle_existing(PlaceResult& result, const std::string& source, bool copy,
                     const DuplicatesAside* aside, PlacementRecorder* recorder) {
  if (result.outcome != PlaceOutcome::TargetExists) return false;
  result.existing = compare_existing(source, result.target_path);
  if (copy || !aside || !goes_aside(result.existing, source, result.target_path)) return false;
  result.aside = put_aside(source, *aside, recorder);
  return true;
}

}  // namespace kestrune
