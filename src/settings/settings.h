#pragma once
// The eight settings values, kept in memory for the life of the program and
// in the settings file between starts. No Qt here: the command-line tool reads
// the same file.

#include <cstdint>
#include <string>

namespace kestrune {

// What FolderIndex and SubFolderIndex hold: the entries of the window's two
// lists, in their order. The fields stay numbers, since a settings file may
// hold any number (one no list has builds no folder).
enum FolderMode : std::int32_t { kFolderArtist = 0, kFolderAlbum, kFolderGenre, kFolderYear };
enum SubFolderMode : std::int32_t { kSubFolderAlbum = 0, kSubFolderYear, kSubFolderNone };

struct SettingsValues {
  std::int32_t LangIndex = 0;
  std::string Dest_Path;
  std::int32_t FolderIndex = kFolderArtist;      // a FolderMode
  std::int32_t SubFolderIndex = kSubFolderYear;  // a SubFolderMode
  std::string FormatString = "%y - %a";
  bool CopyFiles = true;
  bool ChangeFileName = false;
  std::string FormatFileName = "%n %a - %t";
  // The chosen language's name, written after the eight keys above: the
  // language list is sorted, so a new language file shifts the position that
  // LangIndex stores, and the name keeps the user's language. Empty when the
  // file has none (LangIndex alone decides).
  std::string LangName;
  // Also FLAC, Opus and M4A files: the folder scan lists them, the file
  // dialog offers them and the music info record reads them. Written after
  // LangName; a file without the key gives false.
  bool MoreFormats = false;
  // Names that Windows can open on any destination (they are made so anyway
  // on file systems that Windows reads): for a folder copied to a stick later.
  bool WindowsNames = false;
  // A folder level that differs from a folder already in the destination
  // only in letter case or Unicode form goes into that folder.
  bool MatchExisting = false;
  // A preview groups the listed files that hold the same recording (the same
  // bytes, or the same audio under other tags) and marks the later ones.
  bool FindDuplicates = false;
  // A move puts a source whose target already holds the same recording into
  // DuplicatesFolder, keeping its path below the folder it was listed from.
  bool MoveDuplicates = false;
  std::string DuplicatesFolder;
  // Albums stay together: the artist folder level takes the album artist,
  // VariousArtists for a compilation, else the artist that most files of the
  // album name; %A and %d work in both patterns.
  bool KeepAlbums = false;
  std::string VariousArtists = "Various Artists";
  // An artist folder "The Beatles" is named "Beatles, The".
  bool TheLast = false;
  // After a move, source folders it left empty are removed, up to the folder
  // that was added to the list.
  bool PruneSources = false;
  // The files of CompanionNames (blank-separated patterns, any letter case)
  // beside an album's music follow it into its album folder.
  bool Companions = false;
  std::string CompanionNames = "cover.* folder.* front.* *.cue *.log";
  // Where the window was and how wide its list's columns were, as the window
  // left them: "left,top,width,height" and the widths in pixels, ","
  // between them. Written after CompanionNames, only once known; empty (no
  // key) gives the window's own choice.
  std::string WindowGeometry;
  std::string ColumnWidths;
};

inline constexpr const char* kSettingsSection = "Settings";

// Reads the values from an INI file; missing keys and values that cannot be
// read give the defaults. A missing file gives every default.
SettingsValues LoadSettings(const std::string& ini_path);

// Writes the eight keys in their fixed order, then LangName when it is known,
// MoreFormats, WindowsNames, MatchExisting, FindDuplicates, MoveDuplicates,
// DuplicatesFolder, the album keys (KeepAlbums, VariousArtists, TheLast, PruneSources,
// Companions, CompanionNames), then WindowGeometry and ColumnWidths when known, each at
// once, keeping every other line of the file.
// Raises IniWriteError (with the reason) when a key cannot be written; the keys after it are not
// written.
void SaveSettings(const std::string& ini_path, const SettingsValues& values);

// Where the settings file lives: beside the program, named after it with
// ".ini", when that folder is writable or the file is already there;
// otherwise $XDG_CONFIG_HOME/kestrune/kestrune.ini (default ~/.config/...).
// An installed program (with ../share/kestrune/ beside it) always uses the latter.
std::string settings_file_path(const std::string& program_path);

// The running program's own path (/proc/self/exe).
std::string program_path();

}  // namespace kestrune
