#include "app/outcome_texts.h"

#include <QFile>
#include <QStringList>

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

// A path outside the destination named by its folder and its name, as the
// list shows a duplicate's first file (two copies often share a name).
PathText folder_and_name_paths() {
  return [](const std::string& path) {
    const std::string_view folder = folder_of(path);
    const std::string_view parent = folder.empty() ? folder : folder.substr(0, folder.size() - 1);
    const std::string_view name = file_name_of(parent);
    return from_bytes(name.empty()
                          ? std::string(file_name_of(path))
                          : std::string(name) + kSeparator + std::string(file_name_of(path)));
  };
}

// What the file already at a target holds, in words; empty when that could
// not be told.
QString existing_words(Existing e, const LanguageTexts& texts) {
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
QString existing_run_text(const PlaceResult& r, const LanguageTexts& texts, const RowLabel& label,
                          const PathText& show) {
  const QString what = existing_words(r.existing, texts);
  QString text;
  if (what.isEmpty()) {
    text = r.earlier_row ? t(texts, LangKey::RunExistsRow).arg(label(*r.earlier_row))
                         : t(texts, LangKey::RunExists);
  } else {
    text = t(texts, LangKey::RunNotPlaced).arg(what);
    if (r.earlier_row) {
      text += QStringLiteral(" (%1)").arg(t(texts, LangKey::RunFromRow).arg(label(*r.earlier_row)));
    }
  }
  const QString aside = show(r.aside.path);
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
      return existing_run_text(r, texts, label, show);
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

// `listed`: how the first file of a duplicate's group is named.
QString note_text(const PlanNote& n, bool will_place, const std::string& source,
                  const LanguageTexts& texts, const RowLabel& label, const PathText& show,
                  const PathText& listed) {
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
    case NoteKind::Fallback:
      return t(texts, LangKey::PlanFallback).arg(from_bytes(n.text));
    case NoteKind::FolderUsed:
      return t(texts, LangKey::PlanFolderUsed).arg(show(n.text));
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
      return o.result.outcome == PlaceOutcome::Placed         ? Marker::Fine
             : o.result.outcome == PlaceOutcome::TargetExists ? Marker::NotPlaced
                                                              : Marker::Failed;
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
      return run_text(o, texts, label, short_paths(o));
    case RowOutcome::Kind::Undone:
      return undo_text(o, texts, short_paths(o));
    case RowOutcome::Kind::Planned:
      break;
  }
  // The most severe finding; a file that goes to its place without remark,
  // or only with a fallback folder, says so.
  const PathText listed = folder_and_name_paths();
  if (!o.notes.empty() && severity(o.notes.front().kind) != NoteSeverity::Info) {
    return note_text(o.notes.front(), o.will_place, source, texts, label, short_paths(o), listed) +
           duplicate_text(o, source, texts, label);
  }
  QString text = t(texts, LangKey::PlanPlace);
  if (!o.notes.empty()) {
    text += QStringLiteral(" · ") +
            note_text(o.notes.front(), true, source, texts, label, short_paths(o), listed);
  }
  return text;
}

QString duplicate_text(const RowOutcome& o, const std::string& source, const LanguageTexts& texts,
                       const RowLabel& label) {
  for (std::size_t i = 1; i < o.notes.size(); ++i) {
    if (o.notes[i].kind != NoteKind::SameRecording) continue;
    return QStringLiteral(" · ") + note_text(o.notes[i], o.will_place, source, texts, label,
                                             short_paths(o), folder_and_name_paths());
  }
  return {};
}

QString tooltip_text(const std::string& source, const RowOutcome& o, const LanguageTexts& texts,
                     const RowLabel& label) {
  QStringList lines{t(texts, LangKey::TipSource).arg(from_bytes(source))};
  if (o.kind == RowOutcome::Kind::None) return lines.front();
  lines << t(texts, LangKey::TipTarget).arg(from_bytes(o.target_path));
  if (o.kind == RowOutcome::Kind::Done) {
    lines << run_text(o, texts, label, full_paths());
  } else if (o.kind == RowOutcome::Kind::Undone) {
    lines << undo_text(o, texts, full_paths());
  } else if (o.notes.empty()) {
    lines << t(texts, LangKey::PlanPlace);
  } else {
    for (const PlanNote& n : o.notes) {
      lines << note_text(n, o.will_place, source, texts, label, full_paths(), full_paths());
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
  QStringList after = existing_summary(s, texts);
  if (name_case == NameCase::Insensitive) after << t(texts, LangKey::SumCase);
  if (windows_names) after << t(texts, LangKey::SumWindows);
  if (!after.isEmpty()) text += QStringLiteral(". ") + after.join(' ');
  return text;
}

QString run_summary(const RunSummary& s, const LanguageTexts& texts) {
  QString text = t(texts, LangKey::SumRun).arg(s.placed).arg(s.target_existed).arg(s.failed);
  const QStringList after = existing_summary(s, texts);
  if (!after.isEmpty()) text += QStringLiteral(". ") + after.join(' ');
  return text;
}

QStringList existing_summary(const PlanSummary& s, const LanguageTexts& texts) {
  QStringList out;
  if (s.identical + s.same_audio + s.different > 0) {
    out << t(texts, LangKey::SumExisting).arg(s.identical).arg(s.same_audio).arg(s.different);
  }
  if (s.to_put_aside > 0) out << t(texts, LangKey::SumAside).arg(s.to_put_aside);
  if (s.duplicates > 0) out << t(texts, LangKey::SumDuplicates).arg(s.duplicates);
  return out;
}

QStringList existing_summary(const RunSummary& s, const LanguageTexts& texts) {
  QStringList out;
  if (s.identical + s.same_audio + s.different > 0) {
    out << t(texts, LangKey::SumExisting).arg(s.identical).arg(s.same_audio).arg(s.different);
  }
  if (s.put_aside + s.not_put_aside > 0) {
    out << t(texts, LangKey::SumAsideRun).arg(s.put_aside).arg(s.not_put_aside);
  }
  return out;
}

QString undo_summary(const UndoReport& r, const LanguageTexts& texts) {
  return t(texts, LangKey::SumUndo)
      .arg(r.count(UndoOutcome::Undone))
      .arg(r.count(UndoOutcome::NothingToDo))
      .arg(r.count(UndoOutcome::NotUndone))
      .arg(r.count(UndoOutcome::Failed));
}

QString stopped_text(std::size_t done, std::size_t total, const LanguageTexts& texts) {
  if (done >= total) return {};
  return t(texts, LangKey::SumStopped).arg(done).arg(total);
}

}  // namespace kestrune
