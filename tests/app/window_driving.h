#pragma once
// Driving a real window in the tests as a user does: finding its controls,
// clicking, choosing with the keyboard, dropping files, reading a column.

#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <string>
#include <vector>

#include "app/file_list_view.h"
#include "app/main_window.h"
#include "support/test_support.h"

namespace kestrune::test {

template <typename W = QWidget>
W* control(Tfrm_main& w, const char* name) {
  W* found = w.findChild<W*>(QString::fromLatin1(name));
  if (!found) qFatal("no control %s", name);
  return found;
}

// Chooses an entry the way a user does, with the keyboard: every step runs
// the change handler, as each selection by the user would.
inline void choose(QComboBox* list, int index) {
  QTest::keyClick(list, Qt::Key_Home);
  for (int i = 0; i < index; ++i) QTest::keyClick(list, Qt::Key_Down);
  QCOMPARE(list->currentIndex(), index);
}

// Lists print their values when a comparison fails.
inline QStringList strings(const std::vector<std::string>& v) {
  QStringList out;
  for (const auto& s : v) out << QString::fromStdString(s);
  return out;
}

inline void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

// Every language file shipped with the program.
inline QStringList shipped_language_files() {
  return QDir(QString::fromStdString(source_path("lang"))).entryList({"*.lng"}, QDir::Files);
}

// Drags local files onto the list and drops them, as a file manager does;
// true when the list took them.
inline bool drop_files(FileListView& view, const std::vector<std::string>& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const auto& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
  data.setUrls(urls);
  const QPoint at = view.viewport()->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view.viewport(), &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view.viewport(), &drop);
  return drop.isAccepted();
}

// The texts of one column, in the view's order (after the filter).
inline QStringList column(QTreeView* view, int column) {
  QStringList out;
  const QAbstractItemModel* m = view->model();
  for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, column).data().toString();
  return out;
}

}  // namespace kestrune::test
