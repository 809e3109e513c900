/*
 * Writes the name filters for the file dialog and runs Qt's modal dialogs, handing the user's
 * answers back as plain values. music_file_filters turns bare extensions into patterns, which
 * choose_files can then offer with the first entry preselected. Chosen paths leave as bytes
 * through path_bytes, a start folder comes in by the opposite conversion, and a cancelled picker
 * becomes nullopt.
 */
#include "app/dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

namespace kestrune {
namespace {

// "*.mp3" becomes "*.[mM][pP]3": the dialog's patterns are case-sensitive on
// most file systems here.
QString any_case(const QString& extension) {
  QString pattern = "*.";
  for (const QChar c : extension) {
    if (c.isLetter()) {
      pattern += QStringLiteral("[%1%2]").arg(c.toLower()).arg(c.toUpper());
    } else {
      // Digits stay as they are, so "m4a" becomes "*.[mM]4[aA]".
      pattern += c;
    }
  }
  return pattern;
}

}  // namespace

QStringList music_file_filters(bool more_formats) {
  const QString mp3 = any_case("mp3"), ogg = any_case("ogg"), wma = any_case("wma");
  const QString more =
      QStringLiteral("%1 %2 %3").arg(any_case("flac"), any_case("opus"), any_case("m4a"));
  QStringList filters = {
      more_formats ? QStringLiteral("Compatible files (%1 %2 %3 %4)").arg(mp3, ogg, wma, more)
                   : QStringLiteral("Compatible files (%1 %2 %3)").arg(mp3, ogg, wma),
      QStringLiteral("Mp3 files (%1)").arg(mp3),
      QStringLiteral("Ogg files (%1)").arg(ogg),
      QStringLiteral("Wma files (%1)").arg(wma),
  };
  // Goes last: choose_files preselects the front entry, which has to stay "Compatible files".
  if (more_formats) filters << QStringLiteral("Flac, Opus and M4a files (%1)").arg(more);
  return filters;
}

std::string path_bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

std::optional<std::vector<std::string>> QtDialogs::choose_files(QWidget* parent,
                                                                const QStringList& filters) {
  QFileDialog dialog(parent);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilters(filters);
  if (!filters.isEmpty()) dialog.selectNameFilter(filters.front());
  // The bracket patterns are noise to the reader: show the entry names only.
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  dialog.setOption(QFileDialog::ReadOnly, true);
  dialog.setSizeGripEnabled(true);
  // exec() blocks until the dialog closes, handling events meanwhile. Closing it in any way but
  // accepting gives nullopt, not an empty list.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  std::vector<std::string> paths;
  for (const QString& f : dialog.selectedFiles()) paths.push_back(path_bytes(f));
  return paths;
}

std::optional<std::string> QtDialogs::choose_folder(QWidget* parent,
                                                    const std::string& start_folder) {
  // decodeName undoes what path_bytes does. The picker has no separate sign for cancelling: it
  // returns an empty string, hence the test below.
  const QString folder = QFileDialog::getExistingDirectory(
      parent, QString(), QFile::decodeName(QByteArray::fromStdString(start_folder)));
  if (folder.isEmpty()) return std::nullopt;
  return path_bytes(folder);
}

void QtDialogs::show_error(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::critical(parent, title, text);
}

void QtDialogs::show_info(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::about(parent, title, text);
}

bool QtDialogs::ask(QWidget* parent, const QString& title, const QString& text) {
  // No is the default button, so pressing Enter straight away declines, and a result other than
  // Yes counts as no.
  return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace kestrune
