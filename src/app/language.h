#pragma once
// Language files: one INI file per language ("<name>.lng") in a `lang` folder,
// holding the twenty-two texts of the window's captions. English is built in,
// so a missing file or key always falls back to the English text. No Qt here.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace kestrune {

// The texts, in the order they are read from a file.
enum class LangKey : std::size_t {
  lang,
  langchoose,
  fileadd,
  diradd,
  fileclear,
  StartWork,
  CloseProg,
  Description1,
  Description2,
  list1,
  list2,
  Settings,
  tab01,
  tab02,
  Folder,
  SubFolder,
  Format,
  Dest,
  SourceDel,
  SourceFiles,
  chk_filename,
  lbl_filename,
};

struct LanguageKey {
  LangKey id;
  const char* key;
  const char* section;  // names match without regard to case
  const char* default_text;
};

inline constexpr std::array<LanguageKey, 22> kLanguageKeys = {{
    {LangKey::lang, "lang", "General", "Language"},
    {LangKey::langchoose, "langchoose", "General", "Choose your language..."},
    {LangKey::fileadd, "fileadd", "General", "Add files..."},
    {LangKey::diradd, "diradd", "General", "Add dir..."},
    {LangKey::fileclear, "fileclear", "General", "Clear list"},
    {LangKey::StartWork, "StartWork", "General", "Start"},
    {LangKey::CloseProg, "CloseProg", "General", "Close"},
    {LangKey::Description1, "Description1", "General", ""},
    {LangKey::Description2, "Description2", "General", ""},
    {LangKey::list1, "list1", "General", "Filename"},
    {LangKey::list2, "list2", "General", "Status"},
    {LangKey::Settings, "Settings", "General", "Settings"},
    {LangKey::tab01, "tab01", "General", "Folders"},
    {LangKey::tab02, "tab02", "General", "Filenames"},
    {LangKey::Folder, "Folder", "General", "Create folders for..."},
    {LangKey::SubFolder, "SubFolder", "General", "Subfolders..."},
    {LangKey::Format, "Format", "General", "Format of album folders..."},
    {LangKey::Dest, "Dest", "General", "Destination..."},
    {LangKey::SourceDel, "SourceDel", "General", "Do not delete source files"},
    {LangKey::SourceFiles, "SourceFiles", "general", "Sourcefiles"},
    {LangKey::chk_filename, "chk_filename", "General", "Change filenames"},
    {LangKey::lbl_filename, "lbl_filename", "General", "Format of filename..."},
}};

// The first entry of the language list; its file is "English.lng".
inline constexpr const char* kEnglishLanguage = "English";

class LanguageTexts {
 public:
  // The built-in English texts.
  LanguageTexts();
  const std::string& operator[](LangKey id) const { return values_[static_cast<std::size_t>(id)]; }
  std::string& operator[](LangKey id) { return values_[static_cast<std::size_t>(id)]; }

 private:
  std::array<std::string, kLanguageKeys.size()> values_;
};

// The folder holding the language files: `lang` beside the program when it
// exists, else the installed data folder (<prefix>/share/kestrune/lang, the
// program lying in <prefix>/bin), else `lang` beside the program again (which
// ListLanguages then creates).
std::string find_lang_folder(const std::string& program_path);

// Creates the folder when it is missing (a failure is ignored) and returns the
// names of its *.lng files (extension in any letter case) without the
// extension, English excluded since it is always the first entry. Sorted by
// name without regard to case, so the positions stay put from one start to the
// next whatever order the file system lists them in.
std::vector<std::string> ListLanguages(const std::string& lang_folder);

// The texts of the named language's file, or of English.lng when there is no
// such file (an empty name included); keys the file lacks, or a missing
// English.lng, give the built-in texts. Text that is not valid UTF-8 is read
// as Windows-1252, so files written for the old program still show right.
LanguageTexts LoadLanguage(const std::string& lang_folder, const std::string& name);

}  // namespace kestrune
