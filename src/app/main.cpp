// Program entry: the application titled "Kestrune" and its one window.

#include <QApplication>
#include <memory>

#include "app/dialogs.h"
#include "app/language.h"
#include "app/main_window.h"
#include "settings/settings.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrune"));

  const std::string program = kestrune::program_path();
  kestrune::WindowPaths paths{kestrune::settings_file_path(program),
                              kestrune::find_lang_folder(program)};
  kestrune::Tfrm_main frm_main(std::move(paths), std::make_unique<kestrune::QtDialogs>());
  frm_main.show();
  return QApplication::exec();
}
