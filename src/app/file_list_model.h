#pragma once
// The rows of the file list: file name, status, target and result shown, the
// full path kept in the row but not shown. Rows live in a vector and are
// appended in one batch, so the view takes a million of them without
// stalling; the texts of targets and results are made only for the rows the
// view shows. A preview's findings stay in its plan: a row's outcome is made
// from it when the row is shown, so the list keeps nothing more per row.

#include <QAbstractTableModel>
#include <QCollator>
#include <QIcon>
#include <QSortFilterProxyModel>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/language.h"
#include "app/outcome_texts.h"

namespace kestrune {

class FileListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column {
    kNameColumn = 0,
    kStatusColumn = 1,
    kTargetColumn = 2,
    kResultColumn = 3,
    kFolderColumn = 4,  // shown second: the source's folder
    kColumnCount = 5
  };

  // `texts` are the window's language texts; they must outlive the model.
  explicit FileListModel(const LanguageTexts& texts, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // Paths to list, and the folder they were found in (Add dir, a dropped
  // folder); empty for files added on their own.
  struct Batch {
    std::vector<std::string> paths;
    std::string root;
  };
  // Appends one row per path, batch after batch, in order, with an empty
  // status, in one insertion. `going_on`, when given, is called every few
  // thousand rows while they are made (with false) and just before they are
  // inserted (with true); once it returns false none of them is added (and
  // the result is false).
  bool append_batches(std::vector<Batch> batches, const std::function<bool(bool)>& going_on = {});
  void append_paths(std::vector<std::string> paths, const std::string& root = {}) {
    std::vector<Batch> one;
    one.push_back({std::move(paths), root});
    append_batches(std::move(one));
  }
  void clear();
  // Removes the rows (indexes in any order); the others keep their findings,
  // a preview's worked out again without the rows removed.
  void remove_rows(std::vector<std::size_t> rows);
  // The captions of the columns and the texts of the rows follow the texts.
  void retranslate();

  std::size_t size() const { return rows_.size(); }
  const std::string& path(std::size_t row) const { return rows_[row].path; }
  const std::string& root(std::size_t row) const { return roots_[rows_[row].root]; }
  // The folders rows were found in, each once.
  std::vector<std::string> roots() const;
  const std::string& status(std::size_t row) const { return statuses_[rows_[row].status]; }
  bool needs_attention(std::size_t row) const { return kestrune::needs_attention(marker(row)); }
  void set_status(std::size_t row, const std::string& status);
  void set_outcome(std::size_t row, RowOutcome outcome);
  // Adds to a run's outcome of the row what became of what its folder left
  // behind; false when the row has no outcome (the run stopped before it).
  bool add_after(std::size_t row, const std::vector<PlanNote>& notes);
  // A preview's plan: its rows are the first rows of the list. The list
  // keeps it, so that removing rows can work the clashes out again.
  // `tick`, here and below, when given: called between the notices of the
  // rows changed, every few ten thousand rows, so that the window can handle
  // its events meanwhile.
  void set_plan(SortingPlan plan, const std::function<void()>& tick = {});
  // Forgets every row's plan or outcome.
  void clear_outcomes(const std::function<void()>& tick = {});
  // Rows from `first` on that a stopped walk did not reach.
  void mark_not_reached(std::size_t first, const std::function<void()>& tick = {});
  // How texts name another row, seen from the row of the source path
  // `seen_from`: the end of its path, from its folder on and as far up as
  // tells the two apart ("cd2/song.mp3"), or its whole path.
  QString row_label(std::size_t row, const std::string& seen_from, bool full) const;

 private:
  struct Row {
    QString name;
    std::string path;          // the file system's bytes, exactly as listed
    std::uint32_t root = 0;    // into roots_
    std::uint32_t status = 0;  // into statuses_
    // Only after a run, an undo, or a walk stopped before the row: a row is
    // small while it has none, so a million of them are appended quickly.
    std::unique_ptr<RowOutcome> outcome;
  };
  // The row's outcome: its own, or made into `made` from the plan.
  const RowOutcome& outcome(std::size_t row, RowOutcome& made) const;
  Marker marker(std::size_t row) const;
  QString target(std::size_t row) const;
  bool from_plan(std::size_t row) const { return !rows_[row].outcome && row < plan_.rows.size(); }
  QIcon icon(Marker m) const;
  void show_plan(const std::function<void()>& tick = {});
  void outcomes_changed(std::size_t first, std::size_t count,
                        const std::function<void()>& tick = {});

  const LanguageTexts& texts_;
  std::vector<Row> rows_;
  std::vector<std::string> roots_{std::string()};  // the first: none
  // Each status word once (the first: none), where it stays while more come.
  std::deque<std::string> statuses_{std::string()};
  // Of the last preview, while its findings are shown: its rows are the
  // first rows of the list.
  SortingPlan plan_;
  RowLabel label_;
  mutable QIcon icons_[kMarkerCount];
};

// Shows every row, or only those that need attention. The filter is applied
// when it is switched and when refresh() is called (after a preview or a
// run), not at every change of a row, so a run does not pay for it. Sorted
// by a column when the user asks (numbers in names in their order, letter
// case aside); this orders the view only, never the list.
class AttentionFilter : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit AttentionFilter(FileListModel* rows, QObject* parent = nullptr);
  void set_only_attention(bool only);
  bool only_attention() const { return only_; }
  void refresh();
  // Sorted by the rules of this language (the C locale compares bytes).
  void set_locale(const QLocale& locale);

 protected:
  bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  FileListModel* rows_;
  bool only_ = false;
  QCollator collator_;
};

}  // namespace kestrune
