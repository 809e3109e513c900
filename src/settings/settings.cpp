/*
 * Reads the settings values from an INI file, writes them back, and works out where that file
 * lives. settings_file_path takes the path that program_path gives, and its result is what
 * LoadSettings and SaveSettings expect. The key names are spelled out once for reading and once
 * for writing, so a new value needs the same name in both functions, and its default in
 * SettingsValues.
 */
#include "settings/settings.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/file_ops.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace kestrune {

// Each fallback is the member's own value in a fresh SettingsValues, so the defaults stand in the
// header alone. Every key is looked up by name, so the order of the reads does not matter.
SettingsValues LoadSettings(const std::string& ini_path) {
  const IniFile ini(ini_path);
  SettingsValues v;
  // Numbers are not checked against the lists they index: a FolderIndex of 9 is passed on as 9.
  const auto integer = [&](const char* key, std::int32_t fallback) {
    return ini.read_integer(kSettingsSection, key).value_or(fallback);
  };
  const auto boolean = [&](const char* key, bool fallback) {
    // Any number but 0 is true, so 2 loads as true and is saved as 1. A value that gives no number
    // keeps the default and does not turn into false.
    const auto n = ini.read_integer(kSettingsSection, key);
    return n ? *n != 0 : fallback;
  };
  const auto text = [&](const char* key, const std::string& fallback) {
    return ini.read_string(kSettingsSection, key).value_or(fallback);
  };
  v.LangIndex = integer("LangIndex", v.LangIndex);
  v.Dest_Path = text("Dest_Path", v.Dest_Path);
  v.FolderIndex = integer("FolderIndex", v.FolderIndex);
  v.SubFolderIndex = integer("SubFolderIndex", v.SubFolderIndex);
  v.FormatString = text("FormatString", v.FormatString);
  v.CopyFiles = boolean("CopyFiles", v.CopyFiles);
  v.ChangeFileName = boolean("ChangeFileName", v.ChangeFileName);
  v.FormatFileName = text("FormatFileName", v.FormatFileName);
  v.LangName = text("LangName", v.LangName);
  v.MoreFormats = boolean("MoreFormats", v.MoreFormats);
  v.WindowsNames = boolean("WindowsNames", v.WindowsNames);
  v.MatchExisting = boolean("MatchExisting", v.MatchExisting);
  v.FindDuplicates = boolean("FindDuplicates", v.FindDuplicates);
  v.MoveDuplicates = boolean("MoveDuplicates", v.MoveDuplicates);
  v.DuplicatesFolder = text("DuplicatesFolder", v.DuplicatesFolder);
  v.KeepAlbums = boolean("KeepAlbums", v.KeepAlbums);
  v.VariousArtists = text("VariousArtists", v.VariousArtists);
  v.TheLast = boolean("TheLast", v.TheLast);
  v.PruneSources = boolean("PruneSources", v.PruneSources);
  v.Companions = boolean("Companions", v.Companions);
  v.CompanionNames = text("CompanionNames", v.CompanionNames);
  v.WindowGeometry = text("WindowGeometry", v.WindowGeometry);
  v.ColumnWidths = text("ColumnWidths", v.ColumnWidths);
  return v;
}

void SaveSettings(const std::string& ini_path, const SettingsValues& v) {
  IniFile ini(ini_path);
  // Gives the number form that the boolean reader in LoadSettings understands.
  const auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
  // The order of these calls is the key order the header promises, so a new key belongs after the
  // older ones.
  ini.write_string(kSettingsSection, "Dest_Path", v.Dest_Path);
  ini.write_string(kSettingsSection, "FolderIndex", std::to_string(v.FolderIndex));
  ini.write_string(kSettingsSection, "SubFolderIndex", std::to_string(v.SubFolderIndex));
  ini.write_string(kSettingsSection, "FormatString", v.FormatString);
  ini.write_string(kSettingsSection, "CopyFiles", flag(v.CopyFiles));
  ini.write_string(kSettingsSection, "LangIndex", std::to_string(v.LangIndex));
  ini.write_string(kSettingsSection, "ChangeFileName", flag(v.ChangeFileName));
  ini.write_string(kSettingsSection, "FormatFileName", v.FormatFileName);
  // No name known (no language chosen yet): no key, LangIndex alone decides.
  if (!v.LangName.empty()) ini.write_string(kSettingsSection, "LangName", v.LangName);
  ini.write_string(kSettingsSection, "MoreFormats", flag(v.MoreFormats));
  ini.write_string(kSettingsSection, "WindowsNames", flag(v.WindowsNames));
  ini.write_string(kSettingsSection, "MatchExisting", flag(v.MatchExisting));
  ini.write_string(kSettingsSection, "FindDuplicates", flag(v.FindDuplicates));
  ini.write_string(kSettingsSection, "MoveDuplicates", flag(v.MoveDuplicates));
  ini.write_string(kSettingsSection, "DuplicatesFolder", v.DuplicatesFolder);
  ini.write_string(kSettingsSection, "KeepAlbums", flag(v.KeepAlbums));
  ini.write_string(kSettingsSection, "VariousArtists", v.VariousArtists);
  ini.write_string(kSettingsSection, "TheLast", flag(v.TheLast));
  ini.write_string(kSettingsSection, "PruneSources", flag(v.PruneSources));
  ini.write_string(kSettingsSection, "Companions", flag(v.Companions));
  ini.write_string(kSettingsSection, "CompanionNames", v.CompanionNames);
  // Only a window knows them; a file without them gives its own choice.
  if (!v.WindowGeometry.empty()) {
    // Leaving the call out does not erase anything: a geometry already in the file stays when the
    // field is empty, and the same holds for ColumnWidths and LangName.
    ini.write_string(kSettingsSection, "WindowGeometry", v.WindowGeometry);
  }
  if (!v.ColumnWidths.empty()) ini.write_string(kSettingsSection, "ColumnWidths", v.ColumnWidths);
}

std::string program_path() {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  // Covers a failed call (-1) as well. The empty result makes settings_file_path choose the user's
  // configuration folder.
  if (n <= 0) return {};
  // readlink writes no terminating zero; its return value is the only sign of where the path ends.
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

std::string settings_file_path(const std::string& prog) {
  std::string beside(prog);
  const auto name = file_name_of(prog);
  const auto dot = name.rfind('.');
  // The dot is looked for in the name alone, so one in a folder name does no harm:
  // "/opt/v1.2/tool" gives "/opt/v1.2/tool.ini", and "/opt/tool.bin" gives "/opt/tool.ini". A
  // leading dot starts no extension: ".tool" becomes ".tool.ini".
  if (dot != std::string_view::npos && dot > 0) beside.resize(beside.size() - (name.size() - dot));
  beside += ".ini";
  const std::string folder(folder_of(prog));
  // An installed program (its data folder beside it) never writes beside itself, even where
  // it may: removing the package would leave the file behind.
  const bool installed = is_directory(folder + "../share/kestrune");
  // Without a program path the name would be a bare ".ini" in the current folder, hence the first
  // test. A file that is already there is enough, even in a folder that cannot be written.
  if (!prog.empty() && !installed &&
      (::access(beside.c_str(), F_OK) == 0 ||
       ::access((folder.empty() ? "." : folder).c_str(), W_OK) == 0)) {
    return beside;
  }
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // A variable that is set but empty counts as unset; with neither of them the current folder
  // serves.
  const std::string config = xdg && *xdg     ? std::string(xdg)
                             : home && *home ? std::string(home) + "/.config"
                                             : std::string(".");
  // The parent comes first, since the second folder lies inside it.
  make_directory(config);
  make_directory(config + "/kestrune");
  return config + "/kestrune/kestrune.ini";
}

}  // namespace kestrune
