// Program entry: the application titled "Kestrune" and its one window.

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/dialogs.h"
#include "app/language.h"
#include "app/main_window.h"
#include "kestrune_version.h"
#include "settings/settings.h"

int main(int argc, char* argv[]) {
  // Answered before Qt starts, so they work without a display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("kestrune %s\n", kestrune::kVersion);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf(
          "Usage: kestrune [--version] [--help] [Qt options]\n"
          "Opens the Kestrune window, which sorts music files into folders from their tags.\n"
          "Without a display, use kestrune-cli.\n");
      return 0;
    }
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrune"));

  const std::string program = kestrune::program_path();
  kestrune::WindowPaths paths{kestrune::settings_file_path(program),
                              kestrune::find_lang_folder(program)};
  kestrune::Tfrm_main frm_main(std::move(paths), std::make_unique<kestrune::QtDialogs>());
  frm_main.show();
  return QApplication::exec();
}
