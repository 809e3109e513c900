#pragma once
// The dialogs the main window opens, behind a small interface so tests can
// script them. QtDialogs is the real thing: Qt's file dialog, folder picker
// and message boxes.

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace kestrune {

class WindowDialogs {
 public:
  virtual ~WindowDialogs() = default;
  // The files chosen in the multi-select file dialog offering the filter
  // entries (the first being the default), full paths in the order the
  // dialog returns them; nullopt when cancelled.
  virtual std::optional<std::vector<std::string>> choose_files(QWidget* parent,
                                                               const QStringList& filters) = 0;
  // One chosen folder, the picker opening at start_folder (the picker's own
  // choice when empty); nullopt when cancelled.
  virtual std::optional<std::string> choose_folder(QWidget* parent,
                                                   const std::string& start_folder) = 0;
  // A message the user must acknowledge (standard message box).
  virtual void show_error(QWidget* parent, const QString& title, const QString& text) = 0;
  // A question answered yes (true) or no.
  virtual bool ask(QWidget* parent, const QString& title, const QString& text) = 0;
  // Something to read, such as what the program is (Help > About).
  virtual void show_info(QWidget* parent, const QString& title, const QString& text) = 0;
};

// The file dialog's filter entries, the first being the default. Each pattern
// matches its extension in any letter case ("*.[mM][pP]3"), as users expect
// from music collections copied off other systems. With more_formats an entry
// for FLAC, Opus and M4A files follows the others, and "Compatible files"
// takes them in too.
QStringList music_file_filters(bool more_formats = false);

class QtDialogs : public WindowDialogs {
 public:
  std::optional<std::vector<std::string>> choose_files(QWidget* parent,
                                                       const QStringList& filters) override;
  std::optional<std::string> choose_folder(QWidget* parent,
                                           const std::string& start_folder) override;
  void show_error(QWidget* parent, const QString& title, const QString& text) override;
  bool ask(QWidget* parent, const QString& title, const QString& text) override;
  void show_info(QWidget* parent, const QString& title, const QString& text) override;
};

// Paths go between Qt and the core as the file system's own bytes.
std::string path_bytes(const QString& path);

}  // namespace kestrune
