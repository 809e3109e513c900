#pragma once
// The file list's view: takes files and folders dropped onto it, removes the
// selected rows on the Delete key and from its context menu, and can be told
// to refuse both while a run is in progress.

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

 signals:
  // Local paths dropped onto the list, in the order of the drag.
  void paths_dropped(const std::vector<std::string>& paths);
  void remove_requested();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool accepts(const QMimeData* data) const;

  QAction* remove_;
  bool editable_ = true;
};

}  // namespace kestrune
