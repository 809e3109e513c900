#pragma once
// What the window shows of a row beyond its status word: the target, a
// marker and the words for what a preview found or what a run did, in the
// chosen language.

#include <QString>
#include <QStringList>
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
  // NotReached: a run or a preview stopped before the row.
  enum class Kind { None, Planned, Done, Undone, NotReached };
  Kind kind = Kind::None;
  std::string target_path;            // full path of the target
  std::size_t below_destination = 0;  // where the part shown in the list begins
  // Planned:
  std::vector<PlanNote> notes;  // most severe first
  bool will_place = false;
  bool copy = true;                    // copied, or else moved
  std::size_t clash_others = 0;        // placed first: the rows that clash with it
  AudioFound audio = AudioFound::Yes;  // what the readers found of its sound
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
  static RowOutcome not_reached();
  // Row numbers in notes and results, after rows were removed: `new_index`
  // maps each old row to its new one, or to nullopt when it is gone.
  void renumber(const std::vector<std::optional<std::size_t>>& new_index);
};

// Not colour alone: each marker has its own icon, and the row its text.
// PlacedFirst: the row of a clash that is placed; Stopped: not reached.
enum class Marker { None, Fine, Info, Warning, NotPlaced, Failed, PlacedFirst, Stopped };
inline constexpr int kMarkerCount = 8;
Marker marker_of(const RowOutcome& o);
// The marker of a planned row with these notes (notes_of).
Marker planned_marker(const std::vector<PlanNote>& notes, bool will_place);
bool needs_attention(const RowOutcome& o);
bool needs_attention(Marker m);

// Names another row of the list for the texts about the row of `seen_from`
// (its source path): by as much of its path as tells the two apart, or in
// full.
using RowLabel = std::function<QString(std::size_t row, const std::string& seen_from, bool full)>;

// The target below the destination.
QString target_text(const RowOutcome& o);
// One line for the Result column: the most important thing, with paths
// below the destination (or file names) to keep it short.
QString result_text(const std::string& source, const RowOutcome& o, const LanguageTexts& texts,
                    const RowLabel& label);
// " · Same recording as FOLDER/NAME" for a planned row that is a duplicate
// of an earlier one and has a finding more severe; empty otherwise.
QString duplicate_text(const RowOutcome& o, const std::string& source, const LanguageTexts& texts,
                       const RowLabel& label);
// Everything, for the tooltip: the full source path, the full target path,
// each finding or the full reason, one a line.
QString tooltip_text(const std::string& source, const RowOutcome& o, const LanguageTexts& texts,
                     const RowLabel& label);

// What a preview found beyond the rows' counts.
struct PreviewFacts {
  NameCase name_case = NameCase::Unknown;
  bool windows_names = false;  // the names were made so that Windows can open them
  bool copy = true;            // the mode when the preview ended
  std::string unwritable;      // why the destination cannot be written; empty when it can
  // Placeholders of the patterns in use that stand for no value ("%x").
  std::vector<std::string> album_unknown, name_unknown;
};

// Each file once, by what becomes of it, then the warnings and the facts;
// sentences in the plural forms of the language.
QString preview_summary(const PlanSummary& s, const PreviewFacts& facts,
                        const LanguageTexts& texts);
QString run_summary(const RunSummary& s, const LanguageTexts& texts);
// The sentences after a summary's counts on what the files already at
// targets hold, the sources put aside and the duplicates in the list.
QStringList existing_summary(const PlanSummary& s, const LanguageTexts& texts);
QStringList existing_summary(const RunSummary& s, const LanguageTexts& texts);
QString undo_summary(const UndoReport& r, const LanguageTexts& texts);
// "Stopped after n of N files." when a run or preview ended early, else empty.
QString stopped_text(std::size_t done, std::size_t total, const LanguageTexts& texts);

// What a file that is not audio lacks (or that it was not read), in words.
QString no_audio_text(AudioFound audio, const LanguageTexts& texts);

// Paths and texts go to Qt as the file system's bytes decode.
QString from_bytes(const std::string& bytes);
QString text_of(const LanguageTexts& texts, LangKey key);
// The text's %1, %2, ... each replaced by its argument, in one pass: a
// placeholder missing from the text leaves the others where they are.
QString fill(const QString& text, const QStringList& args);
// The form of a text for the count n ("1 warning|%1 warnings": the forms
// between '|', the first for the counts the language's PluralOne lists),
// with %1 as n and %2, ... as `more`.
QString plural(const LanguageTexts& texts, LangKey key, std::size_t n,
               const QStringList& more = {});
// The form alone, its placeholders left in.
QString plural_form(const LanguageTexts& texts, LangKey key, std::size_t n);

}  // namespace kestrune
