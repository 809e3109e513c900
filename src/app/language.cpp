/*
 * Finds the folder of language files, lists the languages in it and loads one of them. A
 * LanguageTexts starts out with the built-in texts, and LoadLanguage overwrites just those the
 * file supplies, so a partial file still yields a full set. Files are looked up by name without
 * regard to letter case.
 */
#include "app/language.h"

#include <algorithm>

#include "platform/dir_search.h"
#include "platform/file_ops.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kestrune {
namespace {

constexpr std::string_view kLanguageExtension = ".lng";

// The file of a language: "<name>.lng" in the folder, the name and extension
// matched without regard to letter case (a folder copied from a system that
// ignores case may hold "english.lng" or "Francais.LNG"). Empty when none.
std::string language_file(const std::string& folder, const std::string& name) {
  const std::string file_name = name + std::string(kLanguageExtension);
  // The exact spelling is tried first: it wins over a variant in other letter case and saves
  // listing the folder.
  if (is_regular_file(folder + file_name)) return folder + file_name;
  std::vector<DirEntry> entries;
  if (!list_directory(folder, entries)) return {};
  for (const auto& e : entries) {
    if (e.is_file && equals_ignore_case_ascii(e.name, file_name)) return folder + e.name;
  }
  return {};
}

}  // namespace

LanguageTexts::LanguageTexts() {
  for (const auto& k : kLanguageKeys) (*this)[k.id] = k.default_text;
}

std::string find_lang_folder(const std::string& program_path) {
  const std::string program_folder(folder_of(program_path));
  const std::string beside = program_folder + "lang";
  if (is_directory(beside)) return beside;
  // For a program at /usr/bin/kestrune this gives /usr/bin/../share/kestrune/lang. It relies on
  // folder_of keeping the trailing separator.
  const std::string installed = program_folder + "../share/kestrune/lang";
  if (is_directory(installed)) return installed;
  return beside;
}

std::vector<std::string> ListLanguages(const std::string& lang_folder) {
  if (!is_directory(lang_folder)) make_directory(lang_folder);
  std::vector<DirEntry> entries;
  std::vector<std::string> names;
  if (!list_directory(lang_folder, entries)) return names;
  const std::string english = upper_ascii(std::string(kEnglishLanguage) + ".lng");
  for (const auto& e : entries) {
    // A file called just ".lng" would leave an empty name, so it is skipped.
    if (!e.is_file || e.name.size() <= kLanguageExtension.size()) continue;
    const std::string upper = upper_ascii(e.name);
    if (!upper.ends_with(upper_ascii(kLanguageExtension)) || upper == english) continue;
    names.push_back(e.name.substr(0, e.name.size() - kLanguageExtension.size()));
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string ua = upper_ascii(a), ub = upper_ascii(b);
    // Names equal but for case fall back to byte order, "Francais" before "francais"; otherwise
    // their order could change with the directory listing.
    return ua != ub ? ua < ub : a < b;
  });
  return names;
}

LanguageTexts LoadLanguage(const std::string& lang_folder, const std::string& name) {
  const std::string folder = with_trailing_separator(lang_folder);
  // An empty name goes straight to English instead of matching a file called ".lng".
  std::string path = name.empty() ? std::string() : language_file(folder, name);
  if (path.empty()) path = language_file(folder, kEnglishLanguage);
  LanguageTexts texts;
  if (path.empty()) return texts;
  const IniFile file(path);
  for (const auto& k : kLanguageKeys) {
    if (const auto value = file.read_string(k.section, k.key)) texts[k.id] = ansi_to_utf8(*value);
  }
  return texts;
}

}  // namespace kestrune
