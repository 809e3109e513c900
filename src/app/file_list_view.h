#pragma once
// The file list's view: takes files and folders dropped onto it, removes the
// selected rows on the Delete key and from its context menu, and can be told
// to refuse both while a run is in progress. While the list is empty it says
// how to fill it; its columns keep their shares of the width as the view
// grows or shrinks.

#include <QTreeView>
#include <string>
#include <vector>

class QAction;

namespace kestrune {

class FileListView : public QTreeView {
  Q_OBJECT

 public:
  explicit FileListView(QWidget* parent = nullptr);

  // While false, drops and removals are refused.
  void set_editable(bool editable);
  bool editable() const { return editable_; }
  void set_remove_caption(const QString& caption);
  QAction* remove_action() const { return remove_; }
  // Shown in the middle of the view while it has no rows; empty shows nothing.
  void set_empty_hint(const QString& hint);
  // The columns' widths, as the user left them; set_column_widths takes
  // them back (and the shares of the width they make).
  std::vector<int> column_widths() const;
  void set_column_widths(const std::vector<int>& widths);
  // How a column's texts too long for it are cut (the view's own way elsewhere).
  void elide_column(int column, Qt::TextElideMode mode);

 signals:
  // Local paths dropped onto the list, in the order of the drag.
  void paths_dropped(const std::vector<std::string>& paths);
  void remove_requested();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool accepts(const QMimeData* data) const;
  // Each column its share of the view's width; the last (by position) is
  // stretched over the rest.
  void apply_shares();
  int last_column() const;

  QAction* remove_;
  bool editable_ = true;
  QString empty_hint_;
  std::vector<double> shares_;
  bool resizing_ = false;  // the view sets the widths itself
};

}  // namespace kestrune
