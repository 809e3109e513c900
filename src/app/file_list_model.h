#pragma once
// The rows of the file list: file name and status shown, the full path kept
// in the row but not shown. Rows live in a vector and are appended in one
// batch, so the view takes a hundred thousand of them without stalling.

#include <QAbstractTableModel>
#include <QString>
#include <string>
#include <vector>

namespace kestrune {

class FileListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kNameColumn = 0, kStatusColumn = 1, kColumnCount = 2 };

  explicit FileListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // Appends one row per path, in order, with an empty status.
  void append_paths(const std::vector<std::string>& paths);
  void clear();
  void set_headers(const QString& name_caption, const QString& status_caption);

  std::size_t size() const { return rows_.size(); }
  const std::string& path(std::size_t row) const { return rows_[row].path; }
  const std::string& status(std::size_t row) const { return rows_[row].status; }
  const QString& problem(std::size_t row) const { return rows_[row].problem; }
  void set_status(std::size_t row, const std::string& status);
  // Why the row's file was not placed (shown as the row's tooltip); empty
  // clears it.
  void set_problem(std::size_t row, const QString& problem);

 private:
  struct Row {
    QString name;
    std::string status;
    std::string path;  // the file system's bytes, exactly as listed
    QString problem;
  };
  std::vector<Row> rows_;
  QString headers_[kColumnCount];
};

}  // namespace kestrune
