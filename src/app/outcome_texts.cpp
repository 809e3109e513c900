/*
 * Turns what a preview, a run or an undo did with a row into a marker and translated text, and
 * turns their counts into summary sentences. The static functions of RowOutcome copy the facts out
 * of the plan, the run's result or the undo item. marker_of, result_text and tooltip_text then
 * branch on its kind. The list cell and the tooltip share the same wording helpers and differ in
 * the path formatter they pass, in the `full` flag and in how many notes they show. Both the
 * marker and the cell trust the first note to be the most severe. The language's texts are a
 * parameter throughout, so nothing is cached here.
 */
#include "app/outcome_texts.h"

#include <QFile>
#include <QStringList>
#include <algorithm>

#include "platform/paths.h"

namespace kestrune {
namespace {

QString t(const LanguageTexts& texts, LangKey key) { return text_of(texts, key); }

// How a path is written: in full (the tooltip), or short (the list's cell:
// below the destination when it lies there, else the file name alone).
using PathText = std::function<QString(const std::string& path)>;

PathText full_paths() {
  return [](const std::string& path) { return from_bytes(path); };
}

// The prefix is copied into the lambda, so the formatter does not depend on `o` staying alive.
// With target "/m/A/x.mp3" and below_destination 3 the prefix is "/m/": "/m/B/y.mp3" is shown as
// "B/y.mp3", and "/in/y.mp3" as "y.mp3". A below_destination of 0 gives an empty prefix, and then
// each path is cut to its file name.
PathText short_paths(const RowOutcome& o) {
  const std::string destination = o.target_path.substr(0, o.below_destination);
  return [destination](const std::string& path) {
    // The path must be strictly longer than the prefix, otherwise the destination itself would be
    // shown as an empty text.
    if (!destination.empty() && path.size() > destination.size() &&
        path.compare(0, destination.size(), destination) == 0) {
      return from_bytes(path.substr(destination.size()));
    }
    return from_bytes(std::string(file_name_of(path)));
  };
}

// A path outside the destination named by its folder and its name, as the
// list shows a duplicate's first file (two copies often share a name).
PathText folder_and_name_paths() {
  return [](const std::string& path) {
    const std::string_view folder = folder_of(path);
    // The folder is expected to end in its separator, which is cut so that file_name_of finds the
    // folder's own name: "/a/b/" becomes "/a/b" and yields "b".
    const std::string_view parent = folder.empty() ? folder : folder.substr(0, folder.size() - 1);
    const std::string_view name = file_name_of(parent);
    // A path with no named parent folder is shown by its file name alone, without a leading
    // separator.
    return from_bytes(name.empty()
                          ? std::string(file_name_of(path))
                          : std::string(name) + kSeparator + std::string(file_name_of(path)));
  };
}

// What the file already at a target holds, in words; empty when that could
// not be told.
QString existing_words(Existing e, const LanguageTexts& texts) {
  // Unknown leaves the switch and yields an empty text. Callers test for that and choose a
  // sentence that does not speak of the contents, so the empty result has to stay distinct from
  // any wording.
  switch (e) {
    case Existing::Identical:
      return t(texts, LangKey::ExistsIdentical);
    case Existing::SameAudio:
      return t(texts, LangKey::ExistsSameAudio);
    case Existing::Different:
      return t(texts, LangKey::ExistsDifferent);
    case Existing::Unknown:
      break;
  }
  return {};
}

// A run's row whose target was taken: what is there, the row that placed it
// in this run, and what became of a source put aside.
QString existing_run_text(const std::string& source, const PlaceResult& r,
                          const LanguageTexts& texts, const RowLabel& label, const PathText& show,
                          bool full) {
  const QString what = existing_words(r.existing, texts);
  const QString earlier = r.earlier_row ? label(*r.earlier_row, source, full) : QString();
  QString text;
  // Unknown contents need sentences of their own, because the RunNotPlaced text is built around
  // the description in `what`. The earlier row is then part of the sentence, or in the other
  // branch an addition in brackets.
  if (what.isEmpty()) {
    text =
        r.earlier_row ? t(texts, LangKey::RunExistsRow).arg(earlier) : t(texts, LangKey::RunExists);
  } else {
    text = t(texts, LangKey::RunNotPlaced).arg(what);
    if (r.earlier_row) {
      text += QStringLiteral(" (%1)").arg(t(texts, LangKey::RunFromFile).arg(earlier));
    }
  }
  const QString aside = show(r.aside.path);
  // Taken and Failed extend the sentence built above, while None leaves it as it is. Arguments are
  // filled into each piece before the pieces are joined, so a "%1" inside a path or a message is
  // not mistaken for a placeholder.
  switch (r.aside.state) {
    case AsideState::None:
      break;
    case AsideState::Moved:
      return t(texts, LangKey::RunAside).arg(aside) + QStringLiteral(" (%1)").arg(what);
    case AsideState::Taken:
      return text + QStringLiteral(" · ") + t(texts, LangKey::AsideTaken).arg(aside);
    case AsideState::Failed:
      return text + QStringLiteral(" · ") +
             t(texts, LangKey::RunAsideFailed).arg(QString::fromStdString(r.aside.message));
  }
  return text;
}

// Why the run did not place a file, with the path it concerns and the
// system's own reason.
QString run_reason(const PlaceResult& r, const LanguageTexts& texts, const PathText& show) {
  // The path is formatted before the switch, although EmptyName and the two empty cases do not use
  // it.
  const QString path = show(r.problem_path);
  QString reason;
  switch (r.problem) {
    case PlaceProblem::None:
    case PlaceProblem::TargetExists:
      return {};
    // LevelBlocked and EmptyName return at once, so the system's message is not added to them. The
    // three cases that break go on to the line that appends it.
    case PlaceProblem::LevelBlocked:
      return t(texts, LangKey::WhyBlocked).arg(path);
    case PlaceProblem::EmptyName:
      return t(texts, LangKey::WhyEmptyName);
    case PlaceProblem::LevelNotMade:
      reason = t(texts, LangKey::WhyFolder).arg(path);
      break;
    case PlaceProblem::SourceUnreadable:
      reason = t(texts, LangKey::WhySource).arg(path);
      break;
    case PlaceProblem::TransferFailed:
      reason = t(texts, LangKey::WhyTransfer).arg(path);
      break;
  }
  // The message is added only when there is one, which avoids empty brackets at the end.
  if (!r.message.empty()) reason += QStringLiteral(" (%1)").arg(QString::fromStdString(r.message));
  return reason;
}

// "Placed", with what the file did not get as one would expect.
QString placed_text(const PlaceResult& r, const LanguageTexts& texts) {
  // The remarks are independent of each other, so one file can collect several, in this fixed
  // order and divided by " · ".
  QString text = t(texts, LangKey::RunPlaced);
  // The test is needed because no_audio_text returns an empty text for Yes, which would leave a
  // separator with nothing after it.
  if (r.audio != AudioFound::Yes) text += QStringLiteral(" · ") + no_audio_text(r.audio, texts);
  if (r.kept_name) text += QStringLiteral(" · ") + t(texts, LangKey::PlanKeptName);
  if (r.source_kept) text += QStringLiteral(" · ") + t(texts, LangKey::RunSourceKept);
  if (r.times_not_kept) text += QStringLiteral(" · ") + t(texts, LangKey::RunTimesNotKept);
  return text;
}

QString run_text(const std::string& source, const RowOutcome& o, const LanguageTexts& texts,
                 const RowLabel& label, const PathText& show, bool full) {
  const PlaceResult& r = o.result;
  switch (r.outcome) {
    case PlaceOutcome::Placed:
      return placed_text(r, texts);
    case PlaceOutcome::TargetExists:
      return existing_run_text(source, r, texts, label, show, full);
    case PlaceOutcome::Failed:
      break;
  }
  // Failed is handled after the switch, so the function returns a text on every path.
  return t(texts, LangKey::RunFailed).arg(run_reason(r, texts, show));
}

QString undo_text(const RowOutcome& o, const LanguageTexts& texts, const PathText& show) {
  // Only Undone is described by its action. NotUndone and Failed leave the switch and are both
  // explained by the reason in undo_why.
  switch (o.undo_outcome) {
    case UndoOutcome::Undone:
      switch (o.undo_action) {
        case UndoAction::MoveBack:
          return t(texts, LangKey::UndoMovedBack);
        case UndoAction::RemoveCopy:
          return t(texts, LangKey::UndoCopyRemoved);
        case UndoAction::Relink:
          return t(texts, LangKey::UndoRelinked);
        case UndoAction::MoveLinkAgain:
        case UndoAction::CopyAgain:
          return t(texts, LangKey::UndoPlacedAgain);
        case UndoAction::None:
          break;
      }
      // Reached for an undone row whose action is None. It reads the same as NothingToDo.
      return t(texts, LangKey::UndoNothing);
    case UndoOutcome::NothingToDo:
      return t(texts, LangKey::UndoNothing);
    case UndoOutcome::NotUndone:
    case UndoOutcome::Failed:
      break;
  }
  const QString path = show(o.undo_path);
  switch (o.undo_why) {
    case UndoReason::Changed:
      return t(texts, LangKey::UndoChanged).arg(path);
    case UndoReason::Gone:
      return t(texts, LangKey::UndoGone).arg(path);
    case UndoReason::PlaceTaken:
      return t(texts, LangKey::UndoTaken).arg(show(o.target_path));
    case UndoReason::NotKnown:
      return t(texts, LangKey::UndoUnknown).arg(path);
    case UndoReason::OriginalGone:
      return t(texts, LangKey::UndoKeptGone).arg(path);
    case UndoReason::OriginalChanged:
      return t(texts, LangKey::UndoKeptChanged).arg(path);
    case UndoReason::None:
    case UndoReason::Error:
      break;
  }
  return t(texts, LangKey::UndoFailed)
      .arg(path + QStringLiteral(" (%1)").arg(QString::fromStdString(o.undo_message)));
}

// What becomes of a companion file or an emptied folder: planned by a
// preview, or done by a run.
QString after_text(const PlanNote& n, bool done, const LanguageTexts& texts, const PathText& show) {
  // A companion is named by its file name even in the tooltip; `show` only affects the path in
  // n.detail. For FolderPruned `file` is not used, and the folder is written in full in both
  // places.
  const QString file = from_bytes(std::string(file_name_of(n.text)));
  switch (n.kind) {
    case NoteKind::CompanionGoes:
      // Both arguments go into one arg call, which replaces them together. With two chained calls,
      // a file name containing "%2" would be taken for the second placeholder.
      return t(texts, done ? LangKey::RunCompanion : LangKey::PlanCompanion)
          .arg(file, show(n.detail));
    case NoteKind::CompanionThere:
      return t(texts, LangKey::CompanionThere).arg(file, show(n.detail));
    case NoteKind::CompanionFailed:
      return t(texts, LangKey::CompanionFailed).arg(file, QString::fromStdString(n.detail));
    case NoteKind::CompanionsSeveral:
      return t(texts, LangKey::CompanionsSeveral).arg(file);
    case NoteKind::CompanionsNotAll:
      return t(texts, LangKey::CompanionsNotAll).arg(file);
    case NoteKind::CompanionsMusicLeft:
      return t(texts, LangKey::CompanionsMusicLeft).arg(file);
    case NoteKind::FolderPruned:
      return t(texts, done ? LangKey::RunPruned : LangKey::PlanPruned).arg(from_bytes(n.text));
    // Kinds that do not concern companions or folders give an empty text. Because of this default,
    // a compiler has no reason to warn when a new kind is not handled here.
    default:
      return {};
  }
}

// `listed`: how the first file of a duplicate's group is named.
QString note_text(const PlanNote& n, const RowOutcome& o, const std::string& source,
                  const LanguageTexts& texts, const RowLabel& label, const PathText& show,
                  bool full, const PathText& listed) {
  // The "?" stands in when the note names no other row, which also happens after renumber has
  // dropped a reference to a removed row.
  const QString other = n.other_row ? label(*n.other_row, source, full) : QStringLiteral("?");
  const bool will_place = o.will_place;
  switch (n.kind) {
    case NoteKind::SourceUnreadable:
      // The inner reason is completed first and then placed in the outer "fails" sentence. The
      // failure cases below are built the same way.
      return t(texts, LangKey::PlanFails).arg(t(texts, LangKey::WhySource).arg(show(source)));
    case NoteKind::EmptyName:
      return t(texts, LangKey::PlanFails).arg(t(texts, LangKey::WhyEmptyName));
    case NoteKind::LevelBlocked:
      return t(texts, LangKey::PlanFails).arg(t(texts, LangKey::WhyBlocked).arg(show(n.text)));
    case NoteKind::Unwritable:
      return t(texts, LangKey::PlanFails)
          .arg(t(texts, LangKey::WhyUnwritable).arg(QString::fromStdString(n.text)));
    case NoteKind::SameTarget:
      // The row of a clash that is placed gets a plural text, with the number of other rows as %1
      // and the named row as %2. In a group of three, clash_others is 2. A row that is not placed
      // only names the other one.
      return will_place ? plural(texts, LangKey::PlanFirstSame, o.clash_others, {other})
                        : t(texts, LangKey::PlanSameLater).arg(other);
    // Uses the same counter as SameTarget, since RowOutcome::planned fills clash_others from
    // whichever group the row belongs to.
    case NoteKind::CaseClash:
      return will_place ? plural(texts, LangKey::PlanFirstCase, o.clash_others, {other})
                        : t(texts, LangKey::PlanCaseLater).arg(other);
    case NoteKind::TargetExists: {
      const QString what = existing_words(n.existing, texts);
      return what.isEmpty() ? t(texts, LangKey::PlanExists)
                            : t(texts, LangKey::PlanNotPlaced).arg(what);
    }
    case NoteKind::PutAside: {
      const QString text = t(texts, LangKey::PlanAside).arg(show(n.text));
      const QString what = existing_words(n.existing, texts);
      return what.isEmpty() ? text : text + QStringLiteral(" (%1)").arg(what);
    }
    case NoteKind::AsideTaken:
      return t(texts, LangKey::AsideTaken).arg(show(n.text));
    case NoteKind::SameRecording:
      // Uses `listed` instead of `show`, because `show` in the list would reduce a path outside
      // the destination to its file name.
      return t(texts, LangKey::PlanSameRecording).arg(listed(n.text));
    case NoteKind::CaseAlike:
      return t(texts, LangKey::PlanCaseAlike).arg(other);
    case NoteKind::FormAlike:
      return t(texts, LangKey::PlanFormAlike).arg(other);
    case NoteKind::NameShortened:
      return t(texts, LangKey::PlanShortened);
    case NoteKind::WindowsName:
      return t(texts, LangKey::PlanWindowsName).arg(from_bytes(n.text), from_bytes(n.detail));
    case NoteKind::FolderCaseThere:
      return t(texts, LangKey::PlanFolderCase).arg(show(n.text));
    case NoteKind::FolderFormThere:
      return t(texts, LangKey::PlanFolderForm).arg(show(n.text));
    case NoteKind::LeadsOutside:
      return t(texts, LangKey::PlanOutside).arg(show(n.text), from_bytes(n.detail));
    case NoteKind::KeptName:
      return t(texts, LangKey::PlanKeptName);
    // The note itself carries no detail; what is lacking comes from o.audio, which
    // RowOutcome::planned copied from the plan.
    case NoteKind::NotAudio:
      return no_audio_text(o.audio, texts);
    case NoteKind::Fallback:
      return t(texts, LangKey::PlanFallback).arg(from_bytes(n.text));
    case NoteKind::FolderUsed:
      return t(texts, LangKey::PlanFolderUsed).arg(show(n.text));
    case NoteKind::CompanionGoes:
    case NoteKind::CompanionThere:
    case NoteKind::CompanionFailed:
    case NoteKind::CompanionsSeveral:
    case NoteKind::CompanionsNotAll:
    case NoteKind::CompanionsMusicLeft:
    case NoteKind::FolderPruned:
      // Notes that arrive here belong to a preview, hence done is false. The notes of a run are
      // kept in `after`, and result_text and tooltip_text hand those to after_text directly.
      return after_text(n, /*done=*/false, texts, show);
  }
  return {};
}

// The run's words for one of the keys counted in a summary, when its count
// is not 0 (or always).
void add_count(QStringList& to, const LanguageTexts& texts, LangKey key, std::size_t n,
               bool always = false) {
  // `always` keeps a zero in the list, so that a summary's main count does not vanish when nothing
  // happened.
  if (n > 0 || always) to << plural(texts, key, n);
}

// The sentence of a summary's counts, and the warnings after it.
QString counted(const LanguageTexts& texts, LangKey sentence, const QStringList& counts,
                std::size_t warnings) {
  QString text = t(texts, sentence).arg(counts.join(QStringLiteral(", ")));
  // The warnings follow as a short sentence of their own, so the full stop is added here.
  // undo_summary passes 0 and gets the counts alone.
  if (warnings > 0) text += ' ' + plural(texts, LangKey::SumWarnings, warnings) + '.';
  return text;
}

// What the files already at the targets held, those of each kind counted.
void existing_counts(QStringList& to, const LanguageTexts& texts, std::size_t identical,
                     std::size_t same_audio, std::size_t different) {
  // The parts are collected separately first, so that the line is added only if at least one count
  // is above 0. Otherwise `to` stays unchanged.
  QStringList parts;
  add_count(parts, texts, LangKey::SumIdentical, identical);
  add_count(parts, texts, LangKey::SumSameAudio, same_audio);
  add_count(parts, texts, LangKey::SumDifferent, different);
  if (!parts.isEmpty())
    to << t(texts, LangKey::SumExistingLine).arg(parts.join(QStringLiteral(", ")));
}

}  // namespace

QString no_audio_text(AudioFound audio, const LanguageTexts& texts) {
  // The starting value is the answer for NoMpegFrame, whose case only breaks. The cases after it
  // overwrite the value.
  LangKey reason = LangKey::AudioNoMpeg;
  switch (audio) {
    case AudioFound::Yes:
      return {};
    case AudioFound::NoReader:
      // NoReader means the file was not examined, so it gets its own sentence and does not pass
      // through the "not audio" wording at the end.
      return t(texts, LangKey::PlanNotRead);
    case AudioFound::NoMpegFrame:
      break;
    case AudioFound::NoOggStream:
      reason = LangKey::AudioNoOgg;
      break;
    case AudioFound::NoAsfHeader:
      reason = LangKey::AudioNoAsf;
      break;
    case AudioFound::NoWaveHeader:
      reason = LangKey::AudioNoWave;
      break;
    case AudioFound::NoFlacStream:
      reason = LangKey::AudioNoFlac;
      break;
    case AudioFound::NoOpusStream:
      reason = LangKey::AudioNoOpus;
      break;
    case AudioFound::NoMp4Audio:
      reason = LangKey::AudioNoMp4;
      break;
  }
  return t(texts, LangKey::PlanNotAudio).arg(t(texts, reason));
}

// Inserted arguments are not scanned again: "%2 of %1" with the arguments "3" and "a%1" gives "a%1
// of 3". Only one digit is read after the percent sign, so "%10" is the first argument followed by
// "0", and nine arguments are the most a text can use.
QString fill(const QString& text, const QStringList& args) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      const int n = text[i + 1].digitValue();
      // A number without an argument is left as written: with two arguments, "%3" falls through to
      // the plain copy below, and its digit is copied in the next pass of the loop.
      if (n <= args.size()) {
        out += args[n - 1];
        // Skips the digit in addition to the loop's own step over the percent sign.
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// PluralOne is a list of numbers divided by spaces, compared as whole strings, so "1" matches 1
// but not 11. With "1 warning|%1 warnings" and PluralOne "1", a count of 1 picks the first form,
// and 0 or 3 the last. Forms between the first and the last are not used.
QString plural_form(const LanguageTexts& texts, LangKey key, std::size_t n) {
  // Empty parts are kept here, so the list has at least one entry even for an empty text, and
  // front() and back() have something to return.
  const QStringList forms = t(texts, key).split('|');
  const QStringList one = t(texts, LangKey::PluralOne).split(' ', Qt::SkipEmptyParts);
  return forms.size() == 1 || one.contains(QString::number(n)) ? forms.front() : forms.back();
}

QString plural(const LanguageTexts& texts, LangKey key, std::size_t n, const QStringList& more) {
  // The count takes %1 even when the chosen form does not mention it, so the entries of `more`
  // start at %2 in every form.
  QStringList args{QString::number(n)};
  args += more;
  return fill(plural_form(texts, key, n), args);
}

// Paths are decoded with Qt's rule for file names, whereas messages in this code go through
// fromStdString, which reads UTF-8. Keep the two apart when adding texts.
QString from_bytes(const std::string& bytes) {
  return QFile::decodeName(QByteArray::fromStdString(bytes));
}

QString text_of(const LanguageTexts& texts, LangKey key) {
  return QString::fromStdString(texts[key]);
}

// `row` is used as an index without a check, so it must be a valid row of this plan. The order
// from notes_of is kept as it is, since planned_marker and result_text look at the first note.
RowOutcome RowOutcome::planned(const SortingPlan& plan, std::size_t row) {
  RowOutcome o;
  const RowPlan& r = plan.rows[row];
  o.kind = Kind::Planned;
  o.target_path = r.target_path;
  o.below_destination = r.below_destination;
  o.notes = notes_of(plan, row);
  o.will_place = r.will_place;
  o.copy = r.copy;
  o.audio = r.audio;
  // Only the placed row of a clash needs the count. The same-target group is preferred to the
  // group differing in case, and reading through `group` relies on clash(row) meaning that one of
  // them is set. One is subtracted for the row itself: a group of three gives 2.
  if (r.will_place && plan.clash(row)) {
    const auto group = r.same_group ? r.same_group : r.case_group;
    o.clash_others = plan.groups[*group].size() - 1;
  }
  return o;
}

RowOutcome RowOutcome::not_reached() {
  RowOutcome o;
  o.kind = Kind::NotReached;
  return o;
}

// After this, result.target_path is empty. Code that needs the target must read the target_path of
// the RowOutcome, as the functions here do.
RowOutcome RowOutcome::done(const PlaceResult& result, std::size_t below_destination) {
  RowOutcome o;
  o.kind = Kind::Done;
  o.target_path = result.target_path;
  o.below_destination = below_destination;
  o.result = result;
  o.result.target_path.clear();  // kept once, above
  return o;
}

// A target of 10 bytes with a below_destination of 14 gets 0 instead. Without that reset,
// target_text would clamp the start to the end of the path and show nothing.
RowOutcome RowOutcome::undone(const UndoItem& item, std::size_t below_destination) {
  RowOutcome o;
  o.kind = Kind::Undone;
  o.target_path = item.entry.target;
  // A target in a destination chosen during the run is shown whole.
  o.below_destination = below_destination <= o.target_path.size() ? below_destination : 0;
  o.undo_action = item.action;
  o.undo_outcome = item.outcome;
  o.undo_why = item.why;
  o.undo_path = item.path;
  o.undo_message = item.reason;
  return o;
}

// With the map {0, nullopt, 1}, a reference to row 2 becomes 1, and one to row 1 is cleared, as is
// one to row 5, beyond the map. note_text then writes "?", and existing_run_text uses its wording
// without a row. Notes in `after` are not renumbered; after_text does not read their other_row.
void RowOutcome::renumber(const std::vector<std::optional<std::size_t>>& new_index) {
  const auto move = [&](std::optional<std::size_t>& row) {
    if (row) row = *row < new_index.size() ? new_index[*row] : std::nullopt;
  };
  for (PlanNote& n : notes) move(n.other_row);
  move(result.earlier_row);
}

Marker marker_of(const RowOutcome& o) {
  switch (o.kind) {
    case RowOutcome::Kind::None:
      return Marker::None;
    case RowOutcome::Kind::NotReached:
      return Marker::Stopped;
    case RowOutcome::Kind::Done:
      if (o.result.outcome == PlaceOutcome::Placed) {
        // A placed file can still be marked with a warning, either by its own result or by a note
        // in `after` about companions or the folder. For a file that was not placed, those notes
        // do not affect the marker.
        const bool warned = o.result.placed_with_warning() ||
                            std::any_of(o.after.begin(), o.after.end(), [](const PlanNote& n) {
                              return severity(n.kind) == NoteSeverity::Warning;
                            });
        return warned ? Marker::Warning : Marker::Fine;
      }
      return o.result.outcome == PlaceOutcome::TargetExists ? Marker::NotPlaced : Marker::Failed;
    case RowOutcome::Kind::Undone:
      return o.undo_outcome == UndoOutcome::Undone        ? Marker::Fine
             : o.undo_outcome == UndoOutcome::NothingToDo ? Marker::Info
             : o.undo_outcome == UndoOutcome::NotUndone   ? Marker::NotPlaced
                                                          : Marker::Failed;
    case RowOutcome::Kind::Planned:
      break;
  }
  // Only planned rows come this far; the other kinds have returned inside the switch.
  return planned_marker(o.notes, o.will_place);
}

// Only the first note counts, so the notes must be sorted with the most severe first; in another
// order a failure further down would be missed. will_place matters for a clash alone, where it
// separates the row that is placed from those left out.
Marker planned_marker(const std::vector<PlanNote>& notes, bool will_place) {
  if (notes.empty()) return Marker::Fine;
  switch (severity(notes.front().kind)) {
    case NoteSeverity::Clash:
      return will_place ? Marker::PlacedFirst : Marker::Failed;
    case NoteSeverity::Failure:
      return Marker::Failed;
    case NoteSeverity::NotPlaced:
      return Marker::NotPlaced;
    case NoteSeverity::Warning:
      return Marker::Warning;
    case NoteSeverity::Info:
      break;
  }
  return Marker::Info;
}

bool needs_attention(const RowOutcome& o) { return needs_attention(marker_of(o)); }

bool needs_attention(Marker m) {
  return m == Marker::Warning || m == Marker::NotPlaced || m == Marker::Failed ||
         m == Marker::PlacedFirst || m == Marker::Stopped;
}

QString target_text(const RowOutcome& o) {
  if (o.kind == RowOutcome::Kind::None || o.kind == RowOutcome::Kind::NotReached) return {};
  // substr throws when its start lies beyond the end of the string. RowOutcome::done stores
  // below_destination unchecked, so the clamp here turns such a value into an empty text.
  return from_bytes(o.target_path.substr(std::min(o.below_destination, o.target_path.size())));
}

QString result_text(const std::string& source, const RowOutcome& o, const LanguageTexts& texts,
                    const RowLabel& label) {
  switch (o.kind) {
    case RowOutcome::Kind::None:
      return {};
    case RowOutcome::Kind::NotReached:
      return t(texts, LangKey::NotReached);
    case RowOutcome::Kind::Done:
      // Only the first note in `after` fits into the one line; the tooltip lists them all.
      if (!o.after.empty()) {
        return run_text(source, o, texts, label, short_paths(o), false) + QStringLiteral(" · ") +
               after_text(o.after.front(), true, texts, short_paths(o));
      }
      return run_text(source, o, texts, label, short_paths(o), false);
    case RowOutcome::Kind::Undone:
      return undo_text(o, texts, short_paths(o));
    case RowOutcome::Kind::Planned:
      break;
  }
  // The most severe finding; a file that goes to its place without remark,
  // or only with a fallback folder, says whether it is copied or moved.
  const PathText listed = folder_and_name_paths();
  // A finding above Info takes the place of the word for copy or move. As only the first note is
  // shown, duplicate_text is asked whether a later one names the same recording.
  if (!o.notes.empty() && severity(o.notes.front().kind) != NoteSeverity::Info) {
    return note_text(o.notes.front(), o, source, texts, label, short_paths(o), false, listed) +
           duplicate_text(o, source, texts, label);
  }
  QString text = t(texts, o.copy ? LangKey::PlanCopy : LangKey::PlanMove);
  // An Info note is added after the word for copy or move, so the row still says what happens to
  // the file.
  if (!o.notes.empty()) {
    text += QStringLiteral(" · ") +
            note_text(o.notes.front(), o, source, texts, label, short_paths(o), false, listed);
  }
  return text;
}

QString duplicate_text(const RowOutcome& o, const std::string& source, const LanguageTexts& texts,
                       const RowLabel& label) {
  // Starts at the second note because result_text has already shown the first; a duplicate note in
  // front would otherwise appear twice. This also covers an empty list. The separator is part of
  // the result, so the caller can append it without a test.
  for (std::size_t i = 1; i < o.notes.size(); ++i) {
    if (o.notes[i].kind != NoteKind::SameRecording) continue;
    return QStringLiteral(" · ") + note_text(o.notes[i], o, source, texts, label, short_paths(o),
                                             false, folder_and_name_paths());
  }
  return {};
}

QString tooltip_text(const std::string& source, const RowOutcome& o, const LanguageTexts& texts,
                     const RowLabel& label) {
  QStringList lines{t(texts, LangKey::TipSource).arg(from_bytes(source))};
  // A row without an outcome has only its source line, and a row not reached adds one sentence.
  // Neither has a target to show.
  if (o.kind == RowOutcome::Kind::None) return lines.front();
  if (o.kind == RowOutcome::Kind::NotReached) {
    lines << t(texts, LangKey::NotReached);
    return lines.join('\n');
  }
  lines << t(texts, LangKey::TipTarget).arg(from_bytes(o.target_path));
  if (o.kind == RowOutcome::Kind::Done) {
    lines << run_text(source, o, texts, label, full_paths(), true);
    for (const PlanNote& n : o.after) lines << after_text(n, true, texts, full_paths());
  } else if (o.kind == RowOutcome::Kind::Undone) {
    lines << undo_text(o, texts, full_paths());
  } else {
    // Findings do not replace this line as they do in result_text: here the row says whether it is
    // copied or moved and then lists each note.
    if (o.will_place) lines << t(texts, o.copy ? LangKey::PlanCopy : LangKey::PlanMove);
    for (const PlanNote& n : o.notes) {
      lines << note_text(n, o, source, texts, label, full_paths(), true, full_paths());
    }
  }
  return lines.join('\n');
}

QString preview_summary(const PlanSummary& s, const PreviewFacts& facts,
                        const LanguageTexts& texts) {
  // Each file once: placed (copied or moved), left out by a clash, already
  // there, or failing.
  QStringList counts;
  // The two `always` conditions exclude each other through facts.copy. When nothing is to be
  // placed, exactly one zero appears, that of the current mode. With 0 to copy and 3 to move, only
  // the 3 is listed, even if the mode is now copy.
  add_count(counts, texts, LangKey::SumToCopy, s.to_copy, s.to_move == 0 && facts.copy);
  add_count(counts, texts, LangKey::SumToMove, s.to_move, s.to_copy == 0 && !facts.copy);
  // Clashing rows that are placed are taken off, leaving those left out: 5 clashes with 2 placed
  // give 3. The result is passed as an unsigned count, so clashes_placed must not exceed clashes.
  add_count(counts, texts, LangKey::SumLeftOut, s.clashes - s.clashes_placed);
  add_count(counts, texts, LangKey::SumThere, s.already_there);
  add_count(counts, texts, LangKey::SumCannot, s.failures);
  QStringList sentences{t(texts, LangKey::SumPreviewLine).arg(counts.join(QStringLiteral(", ")))};
  QStringList remarks;
  add_count(remarks, texts, LangKey::SumWarnings, s.warnings);
  add_count(remarks, texts, LangKey::SumFallbacks, s.fallbacks);
  if (!remarks.isEmpty()) sentences << remarks.join(QStringLiteral(", ")) + '.';
  sentences += existing_summary(s, texts);
  if (s.companions || s.pruned) {
    // Chained arg calls are fine for numbers, since a number cannot bring in a new placeholder.
    // Both are printed as soon as one is not 0.
    sentences << t(texts, LangKey::SumPlanAfter).arg(s.companions).arg(s.pruned);
  }
  if (!facts.unwritable.empty()) {
    sentences << t(texts, LangKey::SumUnwritable).arg(QString::fromStdString(facts.unwritable));
  }
  // Only a destination known to ignore case is mentioned; Unknown adds nothing.
  if (facts.name_case == NameCase::Insensitive) sentences << t(texts, LangKey::SumCase);
  if (facts.windows_names) sentences << t(texts, LangKey::SumWindows);
  // Adds a sentence for one pattern's unknown placeholders, or nothing if there are none. It
  // captures by reference and is used only in the two calls below.
  const auto unknown = [&](LangKey key, const std::vector<std::string>& placeholders) {
    QStringList names;
    for (const auto& p : placeholders) names << QString::fromStdString(p);
    if (!names.isEmpty()) sentences << t(texts, key).arg(names.join(QStringLiteral(", ")));
  };
  unknown(LangKey::SumAlbumPattern, facts.album_unknown);
  unknown(LangKey::SumNamePattern, facts.name_unknown);
  return sentences.join(' ');
}

QString run_summary(const RunSummary& s, const LanguageTexts& texts) {
  QStringList counts;
  // The number of placed files is shown even when it is 0, so the sentence has at least one count.
  add_count(counts, texts, LangKey::SumPlaced, s.placed, true);
  add_count(counts, texts, LangKey::SumTaken, s.target_existed);
  add_count(counts, texts, LangKey::SumFailed, s.failed);
  QStringList sentences{counted(texts, LangKey::SumRunLine, counts, s.placed_with_warnings)};
  sentences += existing_summary(s, texts);
  if (s.companions_placed || s.companions_stayed || s.pruned) {
    sentences << t(texts, LangKey::SumRunAfter)
                     .arg(s.companions_placed)
                     .arg(s.companions_stayed)
                     .arg(s.pruned);
  }
  return sentences.join(' ');
}

QStringList existing_summary(const PlanSummary& s, const LanguageTexts& texts) {
  QStringList out;
  existing_counts(out, texts, s.identical, s.same_audio, s.different);
  if (s.to_put_aside > 0) out << t(texts, LangKey::SumAside).arg(s.to_put_aside);
  if (s.duplicates > 0) out << t(texts, LangKey::SumDuplicates).arg(s.duplicates);
  return out;
}

QStringList existing_summary(const RunSummary& s, const LanguageTexts& texts) {
  QStringList out;
  existing_counts(out, texts, s.identical, s.same_audio, s.different);
  // Both numbers are printed when either is above 0, so a run in which no source could be put
  // aside still says so.
  if (s.put_aside + s.not_put_aside > 0) {
    out << t(texts, LangKey::SumAsideRun).arg(s.put_aside).arg(s.not_put_aside);
  }
  return out;
}

QString undo_summary(const UndoReport& r, const LanguageTexts& texts) {
  QStringList counts;
  // As in run_summary, the main count is kept at 0. The other outcomes appear only if they
  // occurred.
  add_count(counts, texts, LangKey::SumUndone, r.count(UndoOutcome::Undone), true);
  add_count(counts, texts, LangKey::SumNothingToDo, r.count(UndoOutcome::NothingToDo));
  add_count(counts, texts, LangKey::SumNotUndone, r.count(UndoOutcome::NotUndone));
  add_count(counts, texts, LangKey::SumFailed, r.count(UndoOutcome::Failed));
  QString text = counted(texts, LangKey::SumUndoLine, counts, 0);
  if (r.folders_restored) {
    text += ' ' + t(texts, LangKey::UndoRestored).arg(r.folders_restored);
  }
  return text;
}

// Calls fill directly because plural would choose the form by the same number it puts in as %1.
// Here 1 of 12 takes the form for 12, with "1" as %1 and "12" as %2. A finished run gives an empty
// text, and so does 0 of 0.
QString stopped_text(std::size_t done, std::size_t total, const LanguageTexts& texts) {
  if (done >= total) return {};
  // The form follows the count of files.
  return fill(plural_form(texts, LangKey::SumStopped, total),
              {QString::number(done), QString::number(total)});
}

}  // namespace kestrune
