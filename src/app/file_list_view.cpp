/*
 * Turns drops and removal requests into signals and leaves the rows themselves to whoever listens.
 * Drag enter, drag move and drop share one test, accepts, while the Delete key and the context
 * menu both end in remove_requested. Both paths check editable_ at the moment of the event.
 */
#include "app/file_list_view.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

#include "app/dialogs.h"

namespace kestrune {

FileListView::FileListView(QWidget* parent) : QTreeView(parent) {
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
  // paths_dropped carries no position, so a line between rows would promise a place the drop does
  // not get.
  setDropIndicatorShown(false);
  remove_ = new QAction(this);
  remove_->setObjectName(QStringLiteral("act_remove"));
  connect(remove_, &QAction::triggered, this, [this] {
    if (editable_) emit remove_requested();
  });
  addAction(remove_);
  // With this policy Qt builds the context menu from the widget's own actions, hence addAction
  // above.
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

void FileListView::set_editable(bool editable) {
  editable_ = editable;
  remove_->setEnabled(editable);
}

void FileListView::set_remove_caption(const QString& caption) { remove_->setText(caption); }

bool FileListView::accepts(const QMimeData* data) const {
  if (!editable_ || !data || !data->hasUrls()) return false;
  for (const QUrl& url : data->urls()) {
    // One local file is enough; dropEvent leaves out the rest. Two files and a web link arrive as
    // two paths.
    if (url.isLocalFile()) return true;
  }
  return false;
}

void FileListView::dragEnterEvent(QDragEnterEvent* event) {
  if (accepts(event->mimeData())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void FileListView::dragMoveEvent(QDragMoveEvent* event) {
  if (accepts(event->mimeData())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void FileListView::dropEvent(QDropEvent* event) {
  // Tested again because editing may have been switched off since the drag entered.
  if (!accepts(event->mimeData())) {
    event->ignore();
    return;
  }
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths.push_back(path_bytes(url.toLocalFile()));
  }
  event->acceptProposedAction();
  emit paths_dropped(paths);
}

void FileListView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
    if (editable_) emit remove_requested();
    // Accepted even when removal is refused, so the key does not travel on to a parent widget.
    event->accept();
    return;
  }
  QTreeView::keyPressEvent(event);
}

}  // namespace kestrune
