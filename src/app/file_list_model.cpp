#include "app/file_list_model.h"

#include <QFile>

#include "platform/paths.h"

namespace kestrune {

FileListModel::FileListModel(QObject* parent) : QAbstractTableModel(parent) {}

int FileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const Row& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return index.column() == kNameColumn ? row.name : QString::fromStdString(row.status);
    case Qt::ToolTipRole:
      return row.problem.isEmpty() ? QVariant() : QVariant(row.problem);
    default:
      return {};
  }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= kColumnCount) {
    return {};
  }
  return headers_[section];
}

void FileListModel::append_paths(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  const int first = static_cast<int>(rows_.size());
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(paths.size()) - 1);
  rows_.reserve(rows_.size() + paths.size());
  for (const auto& p : paths) {
    rows_.push_back({QFile::decodeName(QByteArray::fromStdString(std::string(file_name_of(p)))),
                     std::string(), p, QString()});
  }
  endInsertRows();
}

void FileListModel::clear() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

void FileListModel::set_headers(const QString& name_caption, const QString& status_caption) {
  headers_[kNameColumn] = name_caption;
  headers_[kStatusColumn] = status_caption;
  emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

void FileListModel::set_status(std::size_t row, const std::string& status) {
  rows_[row].status = status;
  const QModelIndex at = index(static_cast<int>(row), kStatusColumn);
  emit dataChanged(at, at, {Qt::DisplayRole});
}

void FileListModel::set_problem(std::size_t row, const QString& problem) {
  rows_[row].problem = problem;
  emit dataChanged(index(static_cast<int>(row), 0), index(static_cast<int>(row), kColumnCount - 1),
                   {Qt::ToolTipRole});
}

}  // namespace kestrune
