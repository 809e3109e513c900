#pragma once
// Target placement: turns one file's cleaned values into a folder path under
// the destination and a file name, creates the folders and copies or moves
// the file there, never replacing an existing file.

#include <string>
#include <vector>

#include "platform/file_ops.h"
#include "settings/settings.h"

namespace kestrune {

inline constexpr const char* kNoArtist = "-no artist-";
inline constexpr const char* kNoAlbum = "-no album-";
inline constexpr const char* kNoGenre = "-no genre-";
inline constexpr const char* kNoYear = "-no year-";

// The eight values of one file after CleanValue.
struct PlacementValues {
  std::string Artist, Album, Genre, Year, Track, Comment, Bitrate, Title;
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

// Where a file goes: the folder levels below the destination, each made safe,
// in the order they are created, and the full target path.
struct PlacementPlan {
  std::string destination;          // with a trailing separator
  std::vector<std::string> levels;  // folder names below the destination
  std::string file_name;
  std::string target_path;
};

PlacementPlan PlanPlacement(const std::string& source_path, const std::string& destination,
                            const PlacementValues& values, const SettingsValues& settings);

// Planned: a dry run worked out the target and touched nothing.
enum class PlaceOutcome { Placed, TargetExists, Failed, Planned };

struct PlaceResult {
  PlaceOutcome outcome = PlaceOutcome::Failed;
  std::string target_path;
  std::string message;  // why, when not placed
};

// Plans, creates every level (an existing folder is no error, a failure is
// left to the transfer), then copies or moves as settings.CopyFiles says.
// Reads the settings at this call, so changes made during a run apply to the
// files placed after them.
PlaceResult PlaceFile(const std::string& source_path, const std::string& destination,
                      const PlacementValues& values, const SettingsValues& settings);

}  // namespace kestrune
