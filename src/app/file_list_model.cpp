/*
 * Keeps the listed files as table rows and turns their findings into the texts and icons a view
 * asks for. A row's finding comes from one of two places: an outcome of its own, which wins, or
 * else the plan entry of the same index. Roots and status words are stored once and named by
 * number, entry 0 standing for none. Texts of targets and results are made on request, so a change
 * only has to be announced. AttentionFilter takes a row's marker to filter and its displayed text
 * to sort.
 */
#include "app/file_list_model.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "platform/paths.h"

namespace kestrune {

FileListModel::FileListModel(const LanguageTexts& texts, QObject* parent)
    : QAbstractTableModel(parent),
      texts_(texts),
      label_([this](std::size_t r, const std::string& seen_from, bool full) {
        // Texts name other rows by number, looked up when the text is made. Numbers kept in
        // outcomes must therefore match the current list.
        return row_label(r, seen_from, full);
      }) {}

int FileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

// The reference may point into `made`, so the caller has to keep that object alive as long as it
// uses the result.
const RowOutcome& FileListModel::outcome(std::size_t row, RowOutcome& made) const {
  static const RowOutcome none;
  if (rows_[row].outcome) return *rows_[row].outcome;
  if (!from_plan(row)) return none;
  made = RowOutcome::planned(plan_, row);
  return made;
}

// Follows the same precedence as outcome() but builds no RowOutcome, since the attention filter
// may ask this for each row of the list.
Marker FileListModel::marker(std::size_t row) const {
  if (rows_[row].outcome) return marker_of(*rows_[row].outcome);
  if (!from_plan(row)) return Marker::None;
  return planned_marker(notes_of(plan_, row), plan_.rows[row].will_place);
}

QString FileListModel::target(std::size_t row) const {
  if (rows_[row].outcome) return target_text(*rows_[row].outcome);
  if (!from_plan(row)) return {};
  const RowPlan& r = plan_.rows[row];
  // below_destination is an offset into the target path: with 5, "/out/a/b.mp3" shows as
  // "a/b.mp3". The min matters because substr throws when the offset lies past the end.
  return from_bytes(r.target_path.substr(std::min(r.below_destination, r.target_path.size())));
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const auto r = static_cast<std::size_t>(index.row());
  const Row& row = rows_[r];
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case kNameColumn:
          return row.name;
        case kStatusColumn:
          return QString::fromStdString(status(r));
        case kTargetColumn:
          return target(r);
        case kFolderColumn: {
          const std::string_view folder = folder_of(row.path);
          // "/music/" is shown as "/music", while a lone "/" keeps its separator and doesn't turn
          // into an empty cell.
          return from_bytes(std::string(folder.size() > 1 && folder.back() == kSeparator
                                            ? folder.substr(0, folder.size() - 1)
                                            : folder));
        }
        default:
          break;
      }
      break;
    case Qt::DecorationRole: {
      if (index.column() != kResultColumn) return {};
      const Marker m = marker(r);
      return m == Marker::None ? QVariant() : QVariant(icon(m));
    }
    case Qt::ToolTipRole:
      break;
    default:
      return {};
  }
  RowOutcome made;
  const RowOutcome& o = outcome(r, made);
  return role == Qt::ToolTipRole ? tooltip_text(row.path, o, texts_, label_)
                                 : result_text(row.path, o, texts_, label_);
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kNameColumn:
      return text_of(texts_, LangKey::list1);
    case kStatusColumn:
      return text_of(texts_, LangKey::list2);
    case kTargetColumn:
      return text_of(texts_, LangKey::list3);
    case kResultColumn:
      return text_of(texts_, LangKey::list4);
    case kFolderColumn:
      return text_of(texts_, LangKey::list5);
    default:
      return {};
  }
}

bool FileListModel::append_batches(std::vector<Batch> batches,
                                   const std::function<bool(bool)>& going_on) {
  std::size_t count = 0;
  for (const Batch& b : batches) count += b.paths.size();
  if (count == 0) return true;
  // The rows are made aside, the paths moved into them; the list takes them
  // all at once.
  std::vector<Row> made;
  made.reserve(count);
  for (Batch& b : batches) {
    // Files added on their own have an empty root, which matches entry 0. An unknown root yields
    // the old size, the very index push_back gives it: with two entries known, the third gets 2.
    auto at = static_cast<std::uint32_t>(std::find(roots_.begin(), roots_.end(), b.root) -
                                         roots_.begin());
    if (at == roots_.size() && !b.paths.empty()) roots_.push_back(b.root);
    for (std::string& p : b.paths) {
      // Asked first before the 4096th row, then every 4096 rows. A refusal drops `made` and leaves
      // rows_ untouched; a root already noted stays, but roots() passes over it while no row uses
      // it.
      if (going_on && made.size() % 4096 == 4095 && !going_on(false)) return false;
      QString name = from_bytes(std::string(file_name_of(p)));
      made.push_back({std::move(name), std::move(p), at, 0, nullptr});
    }
    std::vector<std::string>().swap(b.paths);
  }
  if (going_on && !going_on(true)) return false;
  const int first = static_cast<int>(rows_.size());
  // The last index is inclusive: 3 rows added to 10 are announced as 10 to 12.
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(count) - 1);
  if (rows_.empty()) {
    rows_ = std::move(made);
  } else {
    rows_.reserve(rows_.size() + count);
    std::move(made.begin(), made.end(), std::back_inserter(rows_));
  }
  endInsertRows();
  return true;
}

std::vector<std::string> FileListModel::roots() const {
  std::vector<bool> used(roots_.size());
  for (const Row& row : rows_) used[row.root] = true;
  std::vector<std::string> out;
  // Entry 0 is the empty root, not a folder. Roots stay in roots_ after their rows are removed,
  // hence the check for use.
  for (std::size_t i = 1; i < roots_.size(); ++i) {
    if (used[i]) out.push_back(roots_[i]);
  }
  return out;
}

void FileListModel::clear() {
  beginResetModel();
  rows_.clear();
  // Entry 0 of both lists must survive: new rows start out with status 0, and files without a
  // folder use root 0.
  roots_.resize(1);
  statuses_.resize(1);
  plan_ = SortingPlan{};
  endResetModel();
}

void FileListModel::remove_rows(std::vector<std::size_t> rows) {
  // The walk and the run search below depend on sorted, unique, in-range indexes; a duplicate
  // would stop the walk from matching any later index.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  while (!rows.empty() && rows.back() >= rows_.size()) rows.pop_back();
  if (rows.empty()) return;
  // Old index to new one, empty for a removed row. Removing 1 and 3 of five rows maps 0, 2, 4 to
  // 0, 1, 2.
  std::vector<std::optional<std::size_t>> new_index(rows_.size());
  for (std::size_t r = 0, gone = 0; r < rows_.size(); ++r) {
    if (gone < rows.size() && rows[gone] == r) {
      ++gone;
    } else {
      new_index[r] = r - gone;
    }
  }
  // The plan is set aside while the rows go: until it is worked out again a
  // row would otherwise be shown another row's findings.
  SortingPlan plan = std::exchange(plan_, SortingPlan{});
  // From the end, one signal per run of neighbouring rows.
  for (std::size_t i = rows.size(); i > 0;) {
    // With 2, 3 and 7 to remove, the first pass takes 7, the second 2 to 3. Going backwards keeps
    // the indexes still to be handled valid.
    std::size_t first = i - 1;
    while (first > 0 && rows[first - 1] + 1 == rows[first]) --first;
    const auto from = static_cast<int>(rows[first]), to = static_cast<int>(rows[i - 1]);
    beginRemoveRows(QModelIndex(), from, to);
    rows_.erase(rows_.begin() + from, rows_.begin() + to + 1);
    endRemoveRows();
    i = first;
  }
  // A preview's findings are worked out again without the rows removed: a
  // clash may be gone with them. A run's outcomes keep what happened, with
  // the rows they name renumbered.
  if (!plan.rows.empty()) {
    // Plan entries are matched to rows by index alone, so the entries of removed rows must go too,
    // and the rest close up in the same order.
    std::vector<RowPlan> kept;
    kept.reserve(plan.rows.size());
    for (std::size_t r = 0; r < plan.rows.size(); ++r) {
      if (new_index[r]) kept.push_back(std::move(plan.rows[r]));
    }
    plan.rows = std::move(kept);
    plan_ = std::move(plan);
    find_clashes(plan_);
    show_plan();
  }
  for (Row& row : rows_) {
    if (row.outcome && row.outcome->kind == RowOutcome::Kind::Done)
      row.outcome->renumber(new_index);
  }
  if (!rows_.empty()) {
    emit dataChanged(index(0, kResultColumn),
                     index(static_cast<int>(rows_.size()) - 1, kResultColumn));
  }
}

void FileListModel::retranslate() {
  emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
  if (!rows_.empty()) {
    emit dataChanged(index(0, 0), index(static_cast<int>(rows_.size()) - 1, kColumnCount - 1));
  }
}

void FileListModel::set_status(std::size_t row, const std::string& status) {
  // A handful of words for all rows: each row names one.
  auto word = static_cast<std::uint32_t>(std::find(statuses_.begin(), statuses_.end(), status) -
                                         statuses_.begin());
  if (word == statuses_.size()) statuses_.push_back(status);
  rows_[row].status = word;
  const QModelIndex at = index(static_cast<int>(row), kStatusColumn);
  emit dataChanged(at, at, {Qt::DisplayRole});
}

void FileListModel::set_outcome(std::size_t row, RowOutcome outcome) {
  // From here on the row's own outcome hides its plan entry, so a run replaces a preview row by
  // row.
  rows_[row].outcome = std::make_unique<RowOutcome>(std::move(outcome));
  // One cell at a time: a view repaints a changed cell only where it shows,
  // but its whole viewport for a range of cells, at every row of a run.
  for (const int column : {kTargetColumn, kResultColumn}) {
    const QModelIndex at = index(static_cast<int>(row), column);
    emit dataChanged(at, at);
  }
}

bool FileListModel::add_after(std::size_t row, const std::vector<PlanNote>& notes) {
  if (!rows_[row].outcome) return false;
  auto& after = rows_[row].outcome->after;
  after.insert(after.end(), notes.begin(), notes.end());
  const QModelIndex at = index(static_cast<int>(row), kResultColumn);
  emit dataChanged(at, at);
  return true;
}

void FileListModel::set_plan(SortingPlan plan, const std::function<void()>& tick) {
  plan_ = std::move(plan);
  // show_plan indexes rows_ by plan row, so entries beyond the list have to be cut off first.
  if (plan_.rows.size() > rows_.size()) plan_.rows.resize(rows_.size());
  show_plan(tick);
}

void FileListModel::show_plan(const std::function<void()>& tick) {
  // Each planned row's outcome is made from the plan when it is shown.
  const std::size_t count = plan_.rows.size();
  // An outcome left here would hide the plan. Rows past the plan's end keep theirs.
  for (std::size_t r = 0; r < count; ++r) rows_[r].outcome.reset();
  outcomes_changed(0, count, tick);
}

void FileListModel::clear_outcomes(const std::function<void()>& tick) {
  plan_ = SortingPlan{};
  for (Row& row : rows_) row.outcome.reset();
  outcomes_changed(0, rows_.size(), tick);
}

void FileListModel::mark_not_reached(std::size_t first, const std::function<void()>& tick) {
  for (std::size_t r = first; r < rows_.size(); ++r) {
    rows_[r].outcome = std::make_unique<RowOutcome>(RowOutcome::not_reached());
  }
  // The test also guards the subtraction, which would wrap round if `first` were past the end.
  if (first < rows_.size()) outcomes_changed(first, rows_.size() - first, tick);
}

void FileListModel::outcomes_changed(std::size_t first, std::size_t count,
                                     const std::function<void()>& tick) {
  // A view and the filter take a notice in time for each row it covers: a
  // million rows are told of in parts, with the ticks between them.
  constexpr std::size_t kPart = 16384;
  // Without a tick, one notice covers everything. With it, 40000 rows from 0 go out as 0 to 16383,
  // 16384 to 32767 and 32768 to 39999, with two ticks between. A count of 0 never enters the loop.
  const std::size_t part = tick ? kPart : count;
  for (std::size_t from = first; from < first + count; from += part) {
    if (tick && from > first) tick();
    const std::size_t to = std::min(first + count, from + part);
    emit dataChanged(index(static_cast<int>(from), kTargetColumn),
                     index(static_cast<int>(to) - 1, kResultColumn));
  }
}

QString FileListModel::row_label(std::size_t row, const std::string& seen_from, bool full) const {
  if (row >= rows_.size()) return QStringLiteral("?");
  const std::string& path = rows_[row].path;
  if (full) return from_bytes(path);
  // From the folder and name on, one level more while the two still end
  // alike; the same file listed twice reads in full.
  std::size_t from = path.size();
  // The bare name, at level 0, is not returned here. Seen from "/m/cd1/song.mp3",
  // "/m/cd2/song.mp3" reads "cd2/song.mp3"; seen from "/n/cd2/song.mp3" that tail is alike, so it
  // grows to "m/cd2/song.mp3".
  for (int levels = 0; from != std::string::npos && from > 0; ++levels) {
    from = path.rfind(kSeparator, from - 1);
    if (from == std::string::npos) break;
    const std::string_view tail = std::string_view(path).substr(from + 1);
    // A separator must stand before the tail in seen_from, or a folder "abcd2" would pass for
    // "cd2".
    const bool alike = seen_from.size() > tail.size() &&
                       std::string_view(seen_from).ends_with(tail) &&
                       seen_from[seen_from.size() - tail.size() - 1] == kSeparator;
    if (levels >= 1 && !alike) return from_bytes(std::string(tail));
  }
  return from_bytes(path);
}

QIcon FileListModel::icon(Marker m) const {
  QIcon& cached = icons_[static_cast<int>(m)];
  if (cached.isNull()) {
    QStyle* style = QApplication::style();
    QStyle::StandardPixmap pixmap = QStyle::SP_DialogApplyButton;
    switch (m) {
      case Marker::None:
      case Marker::Fine:
        break;
      case Marker::Info:
        pixmap = QStyle::SP_MessageBoxInformation;
        break;
      case Marker::Warning:
      case Marker::NotPlaced:
        pixmap = QStyle::SP_MessageBoxWarning;
        break;
      case Marker::Failed:
        pixmap = QStyle::SP_MessageBoxCritical;
        break;
      case Marker::Stopped:
        pixmap = QStyle::SP_MediaPause;
        break;
      case Marker::PlacedFirst: {
        // Placed, but not alone: the tick of a placed row with a small
        // warning sign on its corner.
        const int size = style->pixelMetric(QStyle::PM_SmallIconSize);
        QPixmap mark = style->standardIcon(QStyle::SP_DialogApplyButton).pixmap(size, size);
        QPainter paint(&mark);
        // A size of 16 gives a sign of 10 pixels, drawn from 6,6 so that it ends at the lower
        // right corner.
        const int corner = size * 5 / 8;
        paint.drawPixmap(size - corner, size - corner,
                         style->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(corner, corner));
        paint.end();
        cached = QIcon(mark);
        // Returns here, since the line after the switch would overwrite the composed icon with the
        // plain tick.
        return cached;
      }
    }
    cached = style->standardIcon(pixmap);
  }
  return cached;
}

AttentionFilter::AttentionFilter(FileListModel* rows, QObject* parent)
    : QSortFilterProxyModel(parent), rows_(rows) {
  // With this off, changed cells neither move nor drop a row; that waits for a sort or a filter
  // call.
  setDynamicSortFilter(false);
  setSourceModel(rows);
  collator_.setNumericMode(true);
  collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

void AttentionFilter::set_locale(const QLocale& locale) {
  collator_.setLocale(locale);
  collator_.setNumericMode(true);
  collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

bool AttentionFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  // Compares what the cells display, so sorting by result builds both texts at each comparison.
  // Numeric mode puts "2.mp3" before "10.mp3".
  const int order = collator_.compare(left.data().toString(), right.data().toString());
  // Rows alike in that column keep their order in the list.
  return order != 0 ? order < 0 : left.row() < right.row();
}

void AttentionFilter::set_only_attention(bool only) {
  only_ = only;
  invalidateRowsFilter();
}

void AttentionFilter::refresh() {
  // Showing every row, there is nothing to filter again (and the view keeps
  // its place).
  if (only_) invalidateRowsFilter();
}

bool AttentionFilter::filterAcceptsRow(int source_row, const QModelIndex&) const {
  // The switch is tested first, so that showing every row costs no marker.
  return !only_ || rows_->needs_attention(static_cast<std::size_t>(source_row));
}

}  // namespace kestrune
