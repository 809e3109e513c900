/*
 * Keeps the columns of a tree view in proportion and turns drops and Delete into signals, leaving
 * the model's rows to whoever receives them. Widths live in shares_ as fractions of the viewport:
 * set_column_widths fills them, a drag on the header updates one, and a resize turns them back
 * into pixels. While resizing_ is set, width changes come from the view and are not recorded.
 * editable_ gates drops and removals alike.
 */
#include "app/file_list_view.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QUrl>
#include <algorithm>

#include "app/dialogs.h"

namespace kestrune {
namespace {

// Cuts a column's long texts its own way: a folder keeps its end, a result
// its beginning.
class ElidingDelegate : public QStyledItemDelegate {
 public:
  ElidingDelegate(Qt::TextElideMode mode, QObject* parent)
      : QStyledItemDelegate(parent), mode_(mode) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->textElideMode = mode_;
  }

 private:
  Qt::TextElideMode mode_;
};

}  // namespace

FileListView::FileListView(QWidget* parent) : QTreeView(parent) {
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
  setDropIndicatorShown(false);
  remove_ = new QAction(this);
  remove_->setObjectName(QStringLiteral("act_remove"));
  // The Delete key, shown in the context menu (keyPressEvent takes it too).
  remove_->setShortcut(QKeySequence::Delete);
  // Delete acts only while this view has the focus, so it still edits text in other fields.
  remove_->setShortcutContext(Qt::WidgetShortcut);
  connect(remove_, &QAction::triggered, this, [this] {
    if (editable_) emit remove_requested();
  });
  addAction(remove_);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  // A column the user widens or narrows keeps its new share of the width;
  // the last one takes the rest, as the header stretches it.
  connect(header(), &QHeaderView::sectionResized, this, [this](int column) {
    if (resizing_ || column == last_column() || viewport()->width() <= 0) return;
    if (shares_.size() != static_cast<std::size_t>(header()->count())) return;
    shares_[static_cast<std::size_t>(column)] =
        static_cast<double>(header()->sectionSize(column)) / viewport()->width();
  });
}

void FileListView::elide_column(int column, Qt::TextElideMode mode) {
  // The view does not take ownership of a column's delegate, so the parent given here is what
  // frees it.
  setItemDelegateForColumn(column, new ElidingDelegate(mode, this));
}

void FileListView::set_empty_hint(const QString& hint) {
  empty_hint_ = hint;
  viewport()->update();
}

void FileListView::paintEvent(QPaintEvent* event) {
  QTreeView::paintEvent(event);
  if (empty_hint_.isEmpty() || !model() || model()->rowCount() > 0) return;
  QPainter paint(viewport());
  paint.setPen(palette().color(QPalette::PlaceholderText));
  paint.drawText(viewport()->rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
                 empty_hint_);
}

std::vector<int> FileListView::column_widths() const {
  std::vector<int> widths;
  for (int c = 0; c < header()->count(); ++c) widths.push_back(header()->sectionSize(c));
  return widths;
}

// Only proportions count: widths 100, 200 and 100 become shares 0.25, 0.5 and 0.25, so a viewport
// 800 wide gives the first two columns 200 and 400. Negative or missing widths count as 0, surplus
// ones are ignored, and a total of 0 leaves the present shares alone.
void FileListView::set_column_widths(const std::vector<int>& widths) {
  double total = 0;
  for (int c = 0; c < header()->count() && c < static_cast<int>(widths.size()); ++c) {
    total += std::max(widths[static_cast<std::size_t>(c)], 0);
  }
  if (total <= 0) return;
  shares_.assign(static_cast<std::size_t>(header()->count()), 0.0);
  for (std::size_t c = 0; c < shares_.size() && c < widths.size(); ++c) {
    shares_[c] = std::max(widths[c], 0) / total;
  }
  apply_shares();
}

// Position and column number differ once a section has been moved, so the last column is looked up
// by position.
int FileListView::last_column() const { return header()->logicalIndex(header()->count() - 1); }

void FileListView::apply_shares() {
  const int width = viewport()->width();
  if (shares_.size() != static_cast<std::size_t>(header()->count()) || width <= 0) return;
  resizing_ = true;
  const int last = last_column();
  for (int c = 0; c < header()->count(); ++c) {
    if (c == last) continue;
    const int share = static_cast<int>(shares_[static_cast<std::size_t>(c)] * width);
    // Rounded down, but held at the header's minimum, so a column whose share is 0 still gets that
    // width.
    setColumnWidth(c, std::max(header()->minimumSectionSize(), share));
  }
  resizing_ = false;
}

void FileListView::resizeEvent(QResizeEvent* event) {
  resizing_ = true;  // the header's own stretching is no choice of the user's
  QTreeView::resizeEvent(event);
  resizing_ = false;
  apply_shares();
}

void FileListView::set_editable(bool editable) {
  editable_ = editable;
  // Also turns off the action's shortcut; Delete then arrives in keyPressEvent, which checks
  // editable_ itself.
  remove_->setEnabled(editable);
}

void FileListView::set_remove_caption(const QString& caption) { remove_->setText(caption); }

bool FileListView::accepts(const QMimeData* data) const {
  if (!editable_ || !data || !data->hasUrls()) return false;
  // One local file among the URLs is enough to accept the drag; dropEvent leaves out the others.
  for (const QUrl& url : data->urls()) {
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
  if (!accepts(event->mimeData())) {
    event->ignore();
    return;
  }
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths.push_back(path_bytes(url.toLocalFile()));
  }
  // Accepted before the signal, since directly connected slots run to their end inside the emit.
  event->acceptProposedAction();
  emit paths_dropped(paths);
}

void FileListView::keyPressEvent(QKeyEvent* event) {
  // Consumed even while the list is not editable, so the key reaches neither the base class nor a
  // parent widget. With a modifier held it goes to the tree view.
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
    if (editable_) emit remove_requested();
    event->accept();
    return;
  }
  QTreeView::keyPressEvent(event);
}

}  // namespace kestrune
