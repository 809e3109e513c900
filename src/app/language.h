#pragma once
// Language files: one INI file per language ("<name>.lng") in a `lang` folder,
// holding the twenty-two texts of the window's captions and, after them, the
// texts of the preview, the outcomes and the messages. English is built in,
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
  // Beyond the twenty-two texts every language file of the old program has:
  // the preview, the outcome of a run and the list's own controls.
  list3,
  list4,
  Preview,
  Stop,
  Attention,
  RemoveRows,
  FileCount,
  Progress,
  PlanPlace,
  PlanExists,
  PlanSameFirst,
  PlanSameLater,
  PlanCaseFirst,
  PlanCaseLater,
  PlanCaseAlike,
  PlanFormAlike,
  PlanShortened,
  PlanFallback,
  PlanFails,
  RunPlaced,
  RunExists,
  RunExistsRow,
  RunFailed,
  WhyBlocked,
  WhyFolder,
  WhyEmptyName,
  WhySource,
  WhyTransfer,
  TipSource,
  TipTarget,
  SumPreview,
  SumCase,
  SumRun,
  SumStopped,
  MsgNoDest,
  MsgDestGone,
  MsgDestNotFolder,
  MsgCannotSort,
  MsgChooseDest,
  MsgNoSave,
  MsgRunStopped,
  MsgCloseRun,
  MoreFormats,
  // Undoing a run.
  UndoLast,
  UndoAsk,
  UndoMovedBack,
  UndoCopyRemoved,
  UndoRelinked,
  UndoPlacedAgain,
  UndoNothing,
  UndoChanged,
  UndoGone,
  UndoTaken,
  UndoUnknown,
  UndoFailed,
  SumUndo,
  MsgJournalStop,
  MsgUndoNoJournal,
  UndoKeptGone,
  UndoKeptChanged,
  MsgUndoBusy,
  MsgUndoPartly,
  MsgNoJournalAsk,
  // Destinations that Windows reads, and folders already there.
  WindowsNames,
  MatchExisting,
  PlanWindowsName,
  PlanFolderCase,
  PlanFolderForm,
  PlanOutside,
  PlanFolderUsed,
  SumWindows,
  // Albums kept together, and what a move leaves behind.
  AlbumsTab,
  KeepAlbums,
  VariousFolder,
  TheLast,
  PruneSources,
  Companions,
  CompanionNames,
  LegendAlbumArtist,
  LegendDisc,
  PlanCompanion,
  RunCompanion,
  CompanionThere,
  CompanionFailed,
  CompanionsSeveral,
  CompanionsNotAll,
  CompanionsMusicLeft,
  PlanPruned,
  RunPruned,
  SumPlanAfter,
  SumRunAfter,
  UndoRestored,
};

struct LanguageKey {
  LangKey id;
  const char* key;
  const char* section;  // names match without regard to case
  const char* default_text;
};

inline constexpr std::array<LanguageKey, 114> kLanguageKeys = {{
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
    {LangKey::list3, "list3", "General", "Target"},
    {LangKey::list4, "list4", "General", "Result"},
    {LangKey::Preview, "Preview", "General", "Preview"},
    {LangKey::Stop, "Stop", "General", "Stop"},
    {LangKey::Attention, "Attention", "General", "Only rows that need attention"},
    {LangKey::RemoveRows, "RemoveRows", "General", "Remove selected rows"},
    {LangKey::FileCount, "FileCount", "General", "Files: %1"},
    {LangKey::Progress, "Progress", "General", "%1 of %2"},
    {LangKey::PlanPlace, "PlanPlace", "General", "Will be placed"},
    {LangKey::PlanExists, "PlanExists", "General",
     "Will not be placed: a file of that name is already there"},
    {LangKey::PlanSameFirst, "PlanSameFirst", "General",
     "Clash: same target as row %1 (this row is placed)"},
    {LangKey::PlanSameLater, "PlanSameLater", "General",
     "Clash: same target as row %1 (this row is not placed)"},
    {LangKey::PlanCaseFirst, "PlanCaseFirst", "General",
     "Clash: same name but for letter case as row %1, and the destination ignores case (this row "
     "is placed)"},
    {LangKey::PlanCaseLater, "PlanCaseLater", "General",
     "Clash: same name but for letter case as row %1, and the destination ignores case (this row "
     "is not placed)"},
    {LangKey::PlanCaseAlike, "PlanCaseAlike", "General",
     "Warning: same name but for letter case as row %1 (a clash where case is ignored)"},
    {LangKey::PlanFormAlike, "PlanFormAlike", "General",
     "Warning: looks the same as row %1 (another Unicode form)"},
    {LangKey::PlanShortened, "PlanShortened", "General", "Warning: a name was shortened to fit"},
    {LangKey::PlanFallback, "PlanFallback", "General", "Fallback folder: %1"},
    {LangKey::PlanFails, "PlanFails", "General", "Cannot be placed: %1"},
    {LangKey::RunPlaced, "RunPlaced", "General", "Placed"},
    {LangKey::RunExists, "RunExists", "General",
     "Not placed: a file of that name is already there"},
    {LangKey::RunExistsRow, "RunExistsRow", "General",
     "Not placed: a file of that name is already there (placed from row %1 in this run)"},
    {LangKey::RunFailed, "RunFailed", "General", "Failed: %1"},
    {LangKey::WhyBlocked, "WhyBlocked", "General", "a file blocks the folder %1"},
    {LangKey::WhyFolder, "WhyFolder", "General", "cannot create the folder %1"},
    {LangKey::WhyEmptyName, "WhyEmptyName", "General", "the file-name pattern gives an empty name"},
    {LangKey::WhySource, "WhySource", "General", "cannot read the source %1"},
    {LangKey::WhyTransfer, "WhyTransfer", "General", "cannot place the file at %1"},
    {LangKey::TipSource, "TipSource", "General", "Source: %1"},
    {LangKey::TipTarget, "TipTarget", "General", "Target: %1"},
    {LangKey::SumPreview, "SumPreview", "General",
     "Preview: %1 to place, %2 already there, %3 in clashes, %4 cannot be placed, %5 warnings, %6 "
     "in fallback folders"},
    {LangKey::SumCase, "SumCase", "General", "The destination ignores letter case."},
    {LangKey::SumRun, "SumRun", "General", "Placed: %1, not placed (name taken): %2, failed: %3"},
    {LangKey::SumStopped, "SumStopped", "General", "Stopped after %1 of %2 files."},
    {LangKey::MsgNoDest, "MsgNoDest", "General", "No destination folder is chosen."},
    {LangKey::MsgDestGone, "MsgDestGone", "General", "The destination folder %1 does not exist."},
    {LangKey::MsgDestNotFolder, "MsgDestNotFolder", "General",
     "The destination %1 is not a folder."},
    {LangKey::MsgCannotSort, "MsgCannotSort", "General", "The files cannot be sorted: %1"},
    {LangKey::MsgChooseDest, "MsgChooseDest", "General", "Choose an existing destination folder."},
    {LangKey::MsgNoSave, "MsgNoSave", "General", "The settings could not be saved to %1: %2"},
    {LangKey::MsgRunStopped, "MsgRunStopped", "General", "The run stopped: %1"},
    {LangKey::MsgCloseRun, "MsgCloseRun", "General",
     "A run is in progress. Stop it after the current file and close the window?"},
    {LangKey::MoreFormats, "MoreFormats", "General", "Also FLAC, Opus and M4A files"},
    {LangKey::UndoLast, "UndoLast", "General", "Undo last run"},
    {LangKey::UndoAsk, "UndoAsk", "General",
     "Undo the last run: %1 files moved back, %2 copies removed?"},
    {LangKey::UndoMovedBack, "UndoMovedBack", "General", "Moved back to its source"},
    {LangKey::UndoCopyRemoved, "UndoCopyRemoved", "General", "Copy removed"},
    {LangKey::UndoRelinked, "UndoRelinked", "General", "Link made again at its source"},
    {LangKey::UndoPlacedAgain, "UndoPlacedAgain", "General", "Placed again"},
    {LangKey::UndoNothing, "UndoNothing", "General", "Nothing to undo"},
    {LangKey::UndoChanged, "UndoChanged", "General",
     "Not undone: changed since the run, kept at %1"},
    {LangKey::UndoGone, "UndoGone", "General", "Not undone: no longer at %1"},
    {LangKey::UndoTaken, "UndoTaken", "General", "Not undone: its old place is taken, kept at %1"},
    {LangKey::UndoUnknown, "UndoUnknown", "General",
     "Not undone: the file at %1 is not the one the run placed"},
    {LangKey::UndoFailed, "UndoFailed", "General", "Undo failed: %1"},
    {LangKey::SumUndo, "SumUndo", "General",
     "Undone: %1, nothing to do: %2, not undone: %3, failed: %4"},
    {LangKey::MsgJournalStop, "MsgJournalStop", "General",
     "The run stopped after a file: its journal cannot be written (%1)."},
    {LangKey::MsgUndoNoJournal, "MsgUndoNoJournal", "General",
     "The undo cannot start: its journal cannot be written (%1)."},
    {LangKey::UndoKeptGone, "UndoKeptGone", "General",
     "Kept: its original is gone (%1); it may be the last copy"},
    {LangKey::UndoKeptChanged, "UndoKeptChanged", "General",
     "Kept: its original and this copy differ (%1)"},
    {LangKey::MsgUndoBusy, "MsgUndoBusy", "General",
     "Nothing was undone: the latest run is still going (%1). Undo it when it has ended."},
    {LangKey::MsgUndoPartly, "MsgUndoPartly", "General",
     "The run is only partly undone. Choose \"Undo last run\" again to finish it."},
    {LangKey::MsgNoJournalAsk, "MsgNoJournalAsk", "General",
     "Undo will not be possible for this run: the journal cannot be written (%1). Start anyway?"},
    {LangKey::WindowsNames, "WindowsNames", "General",
     "Names Windows can open, on any destination"},
    {LangKey::MatchExisting, "MatchExisting", "General",
     "Use the spelling of folders already there"},
    {LangKey::PlanWindowsName, "PlanWindowsName", "General",
     "Warning: %1 becomes %2, a name Windows can open"},
    {LangKey::PlanFolderCase, "PlanFolderCase", "General",
     "Warning: a folder differing only in letter case is already there: %1"},
    {LangKey::PlanFolderForm, "PlanFolderForm", "General",
     "Warning: a folder differing only in Unicode form is already there: %1"},
    {LangKey::PlanOutside, "PlanOutside", "General",
     "Warning: %1 leads outside the destination: %2"},
    {LangKey::PlanFolderUsed, "PlanFolderUsed", "General", "Into the folder already there: %1"},
    {LangKey::SumWindows, "SumWindows", "General", "Names are made so that Windows can open them."},
    {LangKey::AlbumsTab, "AlbumsTab", "General", "Albums"},
    {LangKey::KeepAlbums, "KeepAlbums", "General", "Keep albums together"},
    {LangKey::VariousFolder, "VariousFolder", "General", "Folder of compilations:"},
    {LangKey::TheLast, "TheLast", "General", "Put a leading 'The' last"},
    {LangKey::PruneSources, "PruneSources", "General", "Remove emptied source folders"},
    {LangKey::Companions, "Companions", "General", "Companion files follow their album"},
    {LangKey::CompanionNames, "CompanionNames", "General", "Companion files:"},
    {LangKey::LegendAlbumArtist, "LegendAlbumArtist", "General", "%A = Album artist"},
    {LangKey::LegendDisc, "LegendDisc", "General", "%d = Disc"},
    {LangKey::PlanCompanion, "PlanCompanion", "General",
     "Companion file %1 goes with its album to %2"},
    {LangKey::RunCompanion, "RunCompanion", "General",
     "Companion file %1 placed with its album in %2"},
    {LangKey::CompanionThere, "CompanionThere", "General",
     "Companion file %1 stays: %2 is already there"},
    {LangKey::CompanionFailed, "CompanionFailed", "General", "Companion file %1 stays: %2"},
    {LangKey::CompanionsSeveral, "CompanionsSeveral", "General",
     "Companion file %1 stays: the files of its folder go to several folders"},
    {LangKey::CompanionsNotAll, "CompanionsNotAll", "General",
     "Companion file %1 stays: not every listed file of its folder is placed"},
    {LangKey::CompanionsMusicLeft, "CompanionsMusicLeft", "General",
     "Companion file %1 stays: music files not in the list stay in its folder"},
    {LangKey::PlanPruned, "PlanPruned", "General", "The emptied folder %1 will be removed"},
    {LangKey::RunPruned, "RunPruned", "General", "The emptied folder %1 was removed"},
    {LangKey::SumPlanAfter, "SumPlanAfter", "General",
     "Companion files to place: %1, emptied folders to remove: %2."},
    {LangKey::SumRunAfter, "SumRunAfter", "General",
     "Companion files placed: %1, stayed: %2, emptied folders removed: %3."},
    {LangKey::UndoRestored, "UndoRestored", "General", "Emptied folders made again: %1."},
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
