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

PathText short_paths(const RowOutcome& o) {
  const std::string destination = o.target_path.substr(0, o.below_destination);
  return [destination](const std::string& path) {
    if (!destination.empty() && path.size() > destination.size() &&
        path.compare(0, destination.size(), destination) == 0) {
      return from_bytes(path.substr(destination.size()));
    }
    return from_bytes(std::string(file_name_of(path)));
  };
}

// Why the run did not place a file, with the path it concerns and the
// system's own reason.
QString run_reason(const PlaceResult& r, const LanguageTexts& texts, const PathText& show) {
  const QString path = show(r.problem_path);
  QString reason;
  switch (r.problem) {
    case PlaceProblem::None:
    case PlaceProblem::TargetExists:
      return {};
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
  if (!r.message.empty()) reason += QStringLiteral(" (%1)").arg(QString::fromStdString(r.message));
  return reason;
}

QString run_text(const RowOutcome& o, const LanguageTexts& texts, const RowLabel& label,
                 const PathText& show) {
  const PlaceResult& r = o.result;
  switch (r.outcome) {
    case PlaceOutcome::Placed:
      return t(texts, LangKey::RunPlaced);
    case PlaceOutcome::TargetExists:
      return r.earlier_row ? t(texts, LangKey::RunExistsRow).arg(label(*r.earlier_row))
                           : t(texts, LangKey::RunExists);
    case PlaceOutcome::Failed:
      break;
  }
  return t(texts, LangKey::RunFailed).arg(run_reason(r, texts, show));
}

QString undo_text(const RowOutcome& o, const LanguageTexts& texts, const PathText& show) {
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
  const QString file = from_bytes(std::string(file_name_of(n.text)));
  switch (n.kind) {
    case NoteKind::CompanionGoes:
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
    default:
      return {};
  }
}

QString note_text(const PlanNote& n, bool will_place, const std::string& source,
                  const LanguageTexts& texts, const RowLabel& label, const PathText& show) {
  const QString other = n.other_row ? label(*n.other_row) : QStringLiteral("?");
  switch (n.kind) {
    case NoteKind::SourceUnreadable:
      return t(texts, LangKey::PlanFails).arg(t(texts, LangKey::WhySource).arg(show(source)));
    case NoteKind::EmptyName:
      return t(texts, LangKey::PlanFails).arg(t(texts, LangKey::WhyEmptyName));
    case NoteKind::LevelBlocked:
      return t(texts, LangKey::PlanFails).arg(t(texts, LangKey::WhyBlocked).arg(show(n.text)));
    case NoteKind::SameTarget:
      return t(texts, will_place ? LangKey::PlanSameFirst : LangKey::PlanSameLater).arg(other);
    case NoteKind::CaseClash:
      return t(texts, will_place ? LangKey::PlanCaseFirst : LangKey::PlanCaseLater).arg(other);
    case NoteKind::TargetExists:
      return t(texts, LangKey::PlanExists);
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
      return after_text(n, /*done=*/false, texts, show);
  }
  return {};
}

}  // namespace

QString from_bytes(const std::string& bytes) {
  return QFile::decodeName(QByteArray::fromStdString(bytes));
}

QString text_of(const LanguageTexts& texts, LangKey key) {
  return QString::fromStdString(texts[key]);
}

RowOutcome RowOutcome::planned(const SortingPlan& plan, std::size_t row) {
  RowOutcome o;
  o.kind = Kind::Planned;
  o.target_path = plan.rows[row].target_path;
  o.below_destination = plan.rows[row].below_destination;
  o.notes = notes_of(plan, row);
  o.will_place = plan.rows[row].will_place;
  return o;
}

RowOutcome RowOutcome::done(const PlaceResult& result, std::size_t below_destination) {
  RowOutcome o;
  o.kind = Kind::Done;
  o.target_path = result.target_path;
  o.below_destination = below_destination;
  o.result = result;
  o.result.target_path.clear();  // kept once, above
  return o;
}

RowOutcome RowOutcome::undone(const UndoItem& item, std::size_t below_destination) {
  RowOutcome o;
  o.kind = Kind::Undone;
  o.target_path = item.entry.target;
  o.below_destination = below_destination;
  o.undo_action = item.action;
  o.undo_outcome = item.outcome;
  o.undo_why = item.why;
  o.undo_path = item.path;
  o.undo_message = item.reason;
  return o;
}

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
    case RowOutcome::Kind::Done:
      if (o.result.outcome == PlaceOutcome::Placed) {
        const bool warned = std::any_of(o.after.begin(), o.after.end(), [](const PlanNote& n) {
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
  if (o.notes.empty()) return Marker::Fine;
  switch (severity(o.notes.front().kind)) {
    case NoteSeverity::Failure:
    case NoteSeverity::Clash:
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

bool needs_attention(const RowOutcome& o) {
  const Marker m = marker_of(o);
  return m == Marker::Warning || m == Marker::NotPlaced || m == Marker::Failed;
}

QString target_text(const RowOutcome& o) {
  if (o.kind == RowOutcome::Kind::None) return {};
  return from_bytes(o.target_path.substr(std::min(o.below_destination, o.target_path.size())));
}

QString result_text(const std::string& source, const RowOutcome& o, const LanguageTexts& texts,
                    const RowLabel& label) {
  switch (o.kind) {
    case RowOutcome::Kind::None:
      return {};
    case RowOutcome::Kind::Done:
      if (!o.after.empty()) {
        return run_text(o, texts, label, short_paths(o)) + QStringLiteral(" · ") +
               after_text(o.after.front(), true, texts, short_paths(o));
      }
      return run_text(o, texts, label, short_paths(o));
    case RowOutcome::Kind::Undone:
      return undo_text(o, texts, short_paths(o));
    case RowOutcome::Kind::Planned:
      break;
  }
  // The most severe finding; a file that goes to its place without remark,
  // or only with a fallback folder, says so.
  if (!o.notes.empty() && severity(o.notes.front().kind) != NoteSeverity::Info) {
    return note_text(o.notes.front(), o.will_place, source, texts, label, short_paths(o));
  }
  QString text = t(texts, LangKey::PlanPlace);
  if (!o.notes.empty()) {
    text += QStringLiteral(" · ") +
            note_text(o.notes.front(), true, source, texts, label, short_paths(o));
  }
  return text;
}

QString tooltip_text(const std::string& source, const RowOutcome& o, const LanguageTexts& texts,
                     const RowLabel& label) {
  QStringList lines{t(texts, LangKey::TipSource).arg(from_bytes(source))};
  if (o.kind == RowOutcome::Kind::None) return lines.front();
  lines << t(texts, LangKey::TipTarget).arg(from_bytes(o.target_path));
  if (o.kind == RowOutcome::Kind::Done) {
    lines << run_text(o, texts, label, full_paths());
    for (const PlanNote& n : o.after) lines << after_text(n, true, texts, full_paths());
  } else if (o.kind == RowOutcome::Kind::Undone) {
    lines << undo_text(o, texts, full_paths());
  } else if (o.notes.empty()) {
    lines << t(texts, LangKey::PlanPlace);
  } else {
    for (const PlanNote& n : o.notes) {
      lines << note_text(n, o.will_place, source, texts, label, full_paths());
    }
  }
  return lines.join('\n');
}

QString preview_summary(const PlanSummary& s, NameCase name_case, bool windows_names,
                        const LanguageTexts& texts) {
  QString text = t(texts, LangKey::SumPreview)
                     .arg(s.to_place)
                     .arg(s.already_there)
                     .arg(s.clashes)
                     .arg(s.failures)
                     .arg(s.warnings)
                     .arg(s.fallbacks);
  // The counts are no sentence of their own: what follows them needs a full stop.
  QStringList after;
  if (name_case == NameCase::Insensitive) after << t(texts, LangKey::SumCase);
  if (windows_names) after << t(texts, LangKey::SumWindows);
  if (s.companions || s.pruned) {
    after << t(texts, LangKey::SumPlanAfter).arg(s.companions).arg(s.pruned);
  }
  if (!after.isEmpty()) text += QStringLiteral(". ") + after.join(' ');
  return text;
}

QString run_summary(const RunSummary& s, const LanguageTexts& texts) {
  QString text = t(texts, LangKey::SumRun).arg(s.placed).arg(s.target_existed).arg(s.failed);
  if (s.companions_placed || s.companions_stayed || s.pruned) {
    text += QStringLiteral(". ") + t(texts, LangKey::SumRunAfter)
                                       .arg(s.companions_placed)
                                       .arg(s.companions_stayed)
                                       .arg(s.pruned);
  }
  return text;
}

QString undo_summary(const UndoReport& r, const LanguageTexts& texts) {
  QString text = t(texts, LangKey::SumUndo)
                     .arg(r.count(UndoOutcome::Undone))
                     .arg(r.count(UndoOutcome::NothingToDo))
                     .arg(r.count(UndoOutcome::NotUndone))
                     .arg(r.count(UndoOutcome::Failed));
  if (r.folders_restored) {
    text += QStringLiteral(". ") + t(texts, LangKey::UndoRestored).arg(r.folders_restored);
  }
  return text;
}

QString stopped_text(std::size_t done, std::size_t total, const LanguageTexts& texts) {
  if (done >= total) return {};
  return t(texts, LangKey::SumStopped).arg(done).arg(total);
}

}  // namespace kestrune
