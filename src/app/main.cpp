// Program entry: the application titled "Kestrune" and its one window.

#include <QApplication>
#include <QIcon>
#include <QList>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "app/dialogs.h"
#include "app/language.h"
#include "app/main_window.h"
#include "kestrune_version.h"
#include "settings/settings.h"

namespace {

// The exit code when no display can be opened, so that run.sh can run the
// command-line demo instead (EX_UNAVAILABLE).
constexpr int kNoDisplayExit = 69;

// What Qt says while it connects to the display: held back, since a failure
// ends in a fatal message after several lines of detail. On success the lines
// go out as Qt would have printed them.
QtMessageHandler g_default_handler = nullptr;
QList<std::pair<QtMsgType, QString>> g_startup_messages;

void startup_message_handler(QtMsgType type, const QMessageLogContext& context,
                             const QString& message) {
  if (type != QtFatalMsg) {
    g_startup_messages.append({type, message});
    return;
  }
  // Qt's first words name the cause ("could not connect to display :0").
  const QString cause = g_startup_messages.isEmpty() ? message.section('\n', 0, 0)
                                                     : g_startup_messages.front().second;
  std::fprintf(stderr, "kestrune: no display can be opened (%s); kestrune-cli works without one.\n",
               cause.toLocal8Bit().constData());
  (void)context;
  std::_Exit(kNoDisplayExit);
}

}  // namespace

int main(int argc, char* argv[]) {
  // Answered before Qt starts, so they work without a display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("kestrune %s\n", kestrune::kVersion);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf(
          "Usage: kestrune [OPTION]...\n"
          "Opens the Kestrune window, which sorts music files into folders from their tags.\n"
          "Without a display, use kestrune-cli.\n"
          "\n"
          "Options:\n"
          "  -h, --help     print this help and exit\n"
          "      --version  print the version and exit\n"
          "\n"
          "Qt's own options, such as -platform NAME or -style NAME, are also accepted.\n");
      return 0;
    }
  }

  g_default_handler = qInstallMessageHandler(startup_message_handler);
  QApplication app(argc, argv);
  qInstallMessageHandler(g_default_handler);
  for (const auto& [type, message] : g_startup_messages) {
    g_default_handler(type, QMessageLogContext(), message);
  }
  QApplication::setApplicationName(QStringLiteral("Kestrune"));
  // The installed desktop entry and icon (share/applications, share/icons/hicolor).
  QGuiApplication::setDesktopFileName(QStringLiteral("org.kestrune.Kestrune"));
  const QIcon icon = QIcon::fromTheme(QStringLiteral("org.kestrune.Kestrune"));
  if (!icon.isNull()) QApplication::setWindowIcon(icon);

  const std::string program = kestrune::program_path();
  kestrune::WindowPaths paths{kestrune::settings_file_path(program),
                              kestrune::find_lang_folder(program)};
  kestrune::Tfrm_main frm_main(std::move(paths), std::make_unique<kestrune::QtDialogs>());
  frm_main.show();
  return QApplication::exec();
}
