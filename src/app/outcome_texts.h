#pragma once
// What the window shows of a row beyond its status word: the target, a
// marker and the words for what a preview found or what a run did, in the
// chosen language.

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/language.h"
#include "sorting/sorting_plan.h"
#include "sorting/undo.h"

namespace kestrune {

// A row's plan from a preview, or its outcome from a run.
struct RowOutcome {
  enum class Kind { None, Planned, Done, Undone };
  Kind kind = Kind::None;
  std::string target_path;            // full path of the target
  std::size_t below_destination = 0;  // where the part shown in the list begins
  // Planned:
  std::vector<PlanNote> notes;  // most severe first
  bool will_place = false;
  // Done:
  PlaceResult result;
  // Done, on the last row of a source folder: what became of the companion
  // files it left there and of the folder emptied.
  std::vector<PlanNote> after;
  // Undone: what the undo of a run did with the row's file.
  UndoAction undo_action = UndoAction::None;
  UndoOutcome undo_outcome = UndoOutcome::NothingToDo;
  UndoReason undo_why = UndoReason::None;
  std::string undo_path, undo_message;

  static RowOutcome planned(const SortingPlan& plan, std::size_t row);
  static RowOutcome done(const PlaceResult& result, std::size_t below_destination);
  // The target is where the run had put the file.
  static RowOutcome undone(const UndoItem& item, std::size_t below_destination);
  // Row numbers in notes and results, after rows were removed: `new_index`
  // maps each old row to its new one, or to nullopt when it is gone.
  void renumber(const std::vector<std::optional<std::size_t>>& new_index);
};

// Not colour alone: each marker has its own icon, and the row its text.
enum class Marker { None, Fine, Info, Warning, NotPlaced, Failed };
Marker marker_of(const RowOutcome& o);
bool needs_attention(const RowOutcome& o);

// Names another row for the texts: its number and file name.
using RowLabel = std::function<QString(std::size_t row)>;

// The target below the destination.
QString target_text(const RowOutcome& o);
// One line for the Result column: the most important thing, with paths
// below the destination (or file names) to keep it short.
QString result_text(const std::string& source, const RowOutcome& o, const LanguageTexts& texts,
                    const RowLabel& label);
// Everything, for the tooltip: the full source path, the full target path,
// each finding or the full reason, one a line.
QString tooltip_text(const std::string& source, const RowOutcome& o, const LanguageTexts& texts,
                     const RowLabel& label);

// `windows_names`: the names were made so that Windows can open them.
QString preview_summary(const PlanSummary& s, NameCase name_case, bool windows_names,
                        const LanguageTexts& texts);
QString run_summary(const RunSummary& s, const LanguageTexts& texts);
QString undo_summary(const UndoReport& r, const LanguageTexts& texts);
// "Stopped after n of N files." when a run or preview ended early, else empty.
QString stopped_text(std::size_t done, std::size_t total, const LanguageTexts& texts);

// Paths and texts go to Qt as the file system's bytes decode.
QString from_bytes(const std::string& bytes);
QString text_of(const LanguageTexts& texts, LangKey key);

}  // namespace kestrune
