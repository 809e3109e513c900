#pragma once
// What the window tests share: scripted dialogs and a window started on a
// temporary settings file and language folder.

#include <QString>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "support/test_support.h"

namespace kestrune::test {

// The answers the dialogs give, in order, and what they were asked to show.
struct DialogScript {
  std::deque<std::optional<std::vector<std::string>>> files;
  std::vector<QStringList> file_filters;  // what each file dialog offered
  std::deque<std::optional<std::string>> folders;
  std::vector<std::string> folder_starts;  // where each folder picker opened
  std::deque<bool> answers;                // to questions
  std::vector<QString> errors, questions, infos;
  int unexpected = 0;  // dialogs opened with no answer scripted
};

class ScriptedDialogs : public WindowDialogs {
 public:
  explicit ScriptedDialogs(std::shared_ptr<DialogScript> script) : script_(std::move(script)) {}

  std::optional<std::vector<std::string>> choose_files(QWidget*,
                                                       const QStringList& filters) override {
    script_->file_filters.push_back(filters);
    if (script_->files.empty()) return ++script_->unexpected, std::nullopt;
    auto answer = script_->files.front();
    script_->files.pop_front();
    return answer;
  }
  std::optional<std::string> choose_folder(QWidget*, const std::string& start_folder) override {
    script_->folder_starts.push_back(start_folder);
    if (script_->folders.empty()) return ++script_->unexpected, std::nullopt;
    auto answer = script_->folders.front();
    script_->folders.pop_front();
    return answer;
  }
  void show_error(QWidget*, const QString&, const QString& text) override {
    script_->errors.push_back(text);
  }
  bool ask(QWidget*, const QString&, const QString& text) override {
    script_->questions.push_back(text);
    if (script_->answers.empty()) return ++script_->unexpected, false;
    const bool answer = script_->answers.front();
    script_->answers.pop_front();
    return answer;
  }
  void show_info(QWidget*, const QString&, const QString& text) override {
    script_->infos.push_back(text);
  }

 private:
  std::shared_ptr<DialogScript> script_;
};

// A temporary home for one window: settings file and language folder inside.
struct WindowHome {
  TempDir dir;
  std::string settings_file = dir / "kestrune.ini";
  std::string lang_folder = dir / "lang";
  std::string runs_folder = dir / "state/runs";  // the runs' journals
  std::shared_ptr<DialogScript> script = std::make_shared<DialogScript>();

  std::unique_ptr<Tfrm_main> open() {
    return std::make_unique<Tfrm_main>(WindowPaths{settings_file, lang_folder, runs_folder},
                                       std::make_unique<ScriptedDialogs>(script));
  }
  void add_language(const std::string& file_name, const std::string& content) {
    make_dirs(lang_folder);
    write_file(lang_folder + "/" + file_name, content);
  }
  // Copies a language file shipped with the program.
  void add_shipped_language(const std::string& file_name) {
    add_language(file_name, read_file(source_path("lang/" + file_name)));
  }
};

}  // namespace kestrune::test
