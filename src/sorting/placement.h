#pragma once
// Target placement: turns one file's cleaned values into a folder path under
// the destination and a file name, creates the folders and copies or moves
// the file there, never replacing an existing file.

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "musicinfo/audio_found.h"
#include "platform/file_ops.h"
#include "settings/settings.h"
#include "sorting/existing.h"

namespace kestrune {

inline constexpr const char* kNoArtist = "-no artist-";
inline constexpr const char* kNoAlbum = "-no album-";
inline constexpr const char* kNoGenre = "-no genre-";
inline constexpr const char* kNoYear = "-no year-";
// The artist folder of compilations when SettingsValues::VariousArtists is empty.
inline constexpr const char* kVariousArtists = "Various Artists";

// What the whole list says about the artist of a file's album (its files
// that share the album text and the source folder): a compilation, or the
// album of one artist.
struct AlbumVerdict {
  bool compilation = false;
  std::string artist;  // when not a compilation
};

// The eight values of one file after CleanValue.
struct PlacementValues {
  std::string Artist, Album, Genre, Year, Track, Comment, Bitrate, Title;
  // Names nothing: whether the file's readers found sound in it.
  AudioFound audio = AudioFound::Yes;
  // Used only with SettingsValues::KeepAlbums: the album artist and the disc
  // number, cleaned as the others, the compilation flag, and the verdict on
  // the file's album when the run found one.
  std::string AlbumArtist, Disc;
  bool Compilation = false;
  std::optional<AlbumVerdict> album;
};

// Replaces \ / : ? * " < > | and control characters (0-31, 127) by '_'.
std::string CleanValue(const std::string& text);

std::string BuildAlbumFolderName(const std::string& pattern, const std::string& Artist,
                                 const std::string& Album, const std::string& Year,
                                 const std::string& Genre, const std::string& Bitrate,
                                 const std::string& Comment);
std::string BuildFileName(const std::string& pattern, const std::string& Artist,
                          const std::string& Title, const std::string& Track,
                          const std::string& Year, const std::string& Album,
                          const std::string& Genre, const std::string& Bitrate,
                          const std::string& Comment);

// The placeholders of a pattern that stand for no value ("%x", or "%t" in
// an album-folder pattern; "%A" and "%d" but with `albums`, as
// SettingsValues::KeepAlbums makes them), each once, in the order they first
// appear; the pattern is used as written all the same.
std::vector<std::string> unknown_placeholders(const std::string& pattern, bool file_name,
                                              bool albums = false);
// Whether the settings make album folders (so the album-folder pattern is used).
bool uses_album_folder(const SettingsValues& settings);
// The artist the artist folder level uses with settings.KeepAlbums, in this
// order: the album artist; the Various Artists name when the compilation flag
// is set or the album's verdict says compilation; the album's artist by its
// verdict; the artist. Without KeepAlbums, the artist.
std::string folder_artist(const PlacementValues& values, const SettingsValues& settings);
// "The Beatles" as "Beatles, The" (a leading "The" in any letter case and a
// blank); any other name unchanged.
std::string the_last(const std::string& name);

// Whose rules the destination's file system holds names to: Linux' own (at
// most 255 bytes), or those of a file system that Windows reads as well (at
// most 255 UTF-16 code units, and only names Windows can open).
enum class DestinationNames { Linux, Windows };

// A name that was changed so that Windows can open it.
struct NameChange {
  std::string from, to;
};

// Where a file goes: the folder levels below the destination, each made safe,
// in the order they are created, and the full target path.
struct PlacementPlan {
  std::string destination;          // with a trailing separator
  std::vector<std::string> levels;  // folder names below the destination
  std::string file_name;
  std::string target_path;
  bool shortened = false;              // a level or the file name was cut to fit
  std::vector<const char*> fallbacks;  // fallback folders used, in level order
  // The rules the names were made by: at most 255 bytes (a Linux file
  // system), names Windows can open (a file system Windows reads, or
  // SettingsValues::WindowsNames), or both.
  bool byte_limit = true;
  bool windows_names = false;
  std::vector<NameChange> windows_changes;  // names changed for Windows, in level order
  // Renaming built a name without a letter or digit (no tag to fill the
  // pattern, or an empty pattern): the file keeps its own name.
  bool kept_own_name = false;
};

// `names`: the rules of the destination's file system. Names suit Windows
// there when it reads that file system or settings.WindowsNames asks for it.
PlacementPlan plan_placement(const std::string& source_path, const std::string& destination,
                             const PlacementValues& values, const SettingsValues& settings,
                             DestinationNames names = DestinationNames::Linux);

// A file's own name made safe as plan_placement makes the names it places:
// shortened to fit (keeping its extension), a name of dots changed, and
// suited to Windows where its rules hold.
std::string placed_file_name(const std::string& name, const SettingsValues& settings,
                             DestinationNames names = DestinationNames::Linux);

// Rebuilds the target path from the destination, the levels and the file name.
void rebuild_target_path(PlacementPlan& plan);

// The first level of the plan where a file (or anything but a folder) stands
// on disk; nullopt when there is none up to the first level not yet made.
std::optional<std::string> blocked_level(const PlacementPlan& plan);

enum class PlaceOutcome { Placed, TargetExists, Failed };

// Why a file was not placed.
enum class PlaceProblem {
  None,
  TargetExists,      // a file of that name is already there (path: the target)
  LevelBlocked,      // a file stands where a folder level must go (path: that file)
  LevelNotMade,      // a folder level could not be created (path: the level)
  EmptyName,         // the file-name pattern gives an empty name (path: the folder)
  SourceUnreadable,  // the source is gone or cannot be read (path: the source)
  TransferFailed,    // the copy or move failed (path: the target)
};

struct PlaceResult {
  PlaceOutcome outcome = PlaceOutcome::Failed;
  std::string target_path;
  PlaceProblem problem = PlaceProblem::None;
  std::string problem_path;  // the path the problem concerns
  std::string message;       // the system's reason, when it gave one
  // Set by the run: the earlier row of this run whose file took the target.
  std::optional<std::size_t> earlier_row;
  // Placed by a move whose source changed while it was copied: both stay.
  bool source_kept = false;
  // Placed, but the destination refused the source's times.
  bool times_not_kept = false;
  // Set by the run where the target was taken: what the file there holds,
  // and what became of a source put aside (aside.h).
  Existing existing = Existing::Unknown;
  AsideResult aside;
  // The file kept its own name (see PlacementPlan::kept_own_name).
  bool kept_name = false;
  // What the readers found of the file's sound (PlacementValues::audio).
  AudioFound audio = AudioFound::Yes;
  // Where the part of target_path below the destination begins.
  std::size_t below_destination = 0;

  // Placed, but without something one would expect: its own name kept, no
  // sound found, its changed source kept, or its times refused.
  bool placed_with_warning() const {
    return outcome == PlaceOutcome::Placed &&
           (kept_name || audio != AudioFound::Yes || source_kept || times_not_kept);
  }
};

// Folders that earlier placements of one run created or found, by full path:
// a level among them is not created again for every file.
using KnownFolders = std::unordered_set<std::string>;

class Destination;

// Told about every step of a placement that changes the disk, before it
// happens: a journal of the run.
class PlacementRecorder {
 public:
  virtual ~PlacementRecorder() = default;
  // A folder level is about to be made (nothing has its name yet). False:
  // it must not be made (the placement fails).
  virtual bool making_folder(const std::string& path) = 0;
  // The recorder of the transfer that follows.
  virtual TransferRecorder* transfer(const std::string& source, const std::string& target,
                                     bool copy) = 0;
  // What that transfer did. False: the recorder refused the transfer before
  // it began (nothing changed).
  virtual bool transferred(const TransferResult& result) = 0;
  // The files from now on go into this destination (chosen during the run).
  // False: it could not be noted, and the run keeps its destination.
  virtual bool destination_changed(const std::string& /*path*/) { return true; }
  // An emptied source folder is about to be removed. False: it must not be.
  virtual bool pruning_folder(const std::string& path) = 0;
  // True once a step could not be recorded: the run ends after the file it
  // was placing.
  virtual bool broken() const { return false; }
};

// Plans, creates every level, then copies or moves as settings.CopyFiles
// says. A level that cannot be created ends the placement of this file with
// the reason; an empty file name creates nothing. Reads the settings at this
// call, so changes made during a run apply to the files placed after them.
// With `known`, levels in it are taken as there and levels made or found are
// added; when the placement then fails, this file's levels are forgotten and
// it is placed once more creating every level, as without `known`. With
// `found` (the run's look at its destination), names follow the rules of the
// destination's file system, settings.MatchExisting takes the spelling of
// folders already there, and the folders made are told to it.
PlaceResult PlaceFile(const std::string& source_path, const std::string& destination,
                      const PlacementValues& values, const SettingsValues& settings,
                      KnownFolders* known = nullptr, PlacementRecorder* recorder = nullptr,
                      Destination* found = nullptr);

}  // namespace kestrune
