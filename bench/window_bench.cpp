// Times the window's own handlers on a real Tfrm_main, offscreen, with the
// folder picker scripted through the window's dialog interface:
//   window_bench add FOLDER       the folder scan alone (fastest of three),
//                                 then Button6Click (scan and list filling)
//                                 until the view has processed its events
//   window_bench run FOLDER DEST  Button6Click on FOLDER, Button1Click to choose
//                                 DEST, then the run: Button2Click (all three
//                                 timed, as the command line scans and runs)
//   window_bench preview FOLDER DEST
//                                 the same with btn_previewClick instead of the
//                                 run: every file read and planned, nothing
//                                 written
// Prints one JSON object with the times in seconds, the longest time the
// window went without handling its events while the handler ran, and the
// peak memory (KiB; for run and preview also the peak once the list was filled).

#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/file_list_model.h"
#include "app/main_window.h"
#include "sorting/source_collection.h"

namespace {

using kestrune::WindowDialogs;

// Answers the folder picker from a list; the file dialog and messages are not
// expected in these runs.
class ScriptedFolders : public WindowDialogs {
 public:
  explicit ScriptedFolders(std::deque<std::string>* folders) : folders_(folders) {}
  std::optional<std::vector<std::string>> choose_files(QWidget*, const QStringList&) override {
    return std::nullopt;
  }
  std::optional<std::string> choose_folder(QWidget*, const std::string&) override {
    if (folders_->empty()) return std::nullopt;
    std::string f = folders_->front();
    folders_->pop_front();
    return f;
  }
  void show_error(QWidget*, const QString&, const QString& text) override {
    std::fprintf(stderr, "window_bench: the window reported: %s\n", text.toUtf8().constData());
    ++errors;
  }
  bool ask(QWidget*, const QString&, const QString&) override { return true; }
  void show_info(QWidget*, const QString&, const QString&) override {}
  int errors = 0;

 private:
  std::deque<std::string>* folders_;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (!((mode == "add" && argc == 3) || ((mode == "run" || mode == "preview") && argc == 4))) {
    std::fprintf(stderr, "usage: window_bench add FOLDER | window_bench run|preview FOLDER DEST\n");
    return 2;
  }
  const std::string folder = argv[2];

  QTemporaryDir home;
  std::deque<std::string> folders;
  auto dialogs = std::make_unique<ScriptedFolders>(&folders);
  ScriptedFolders* script = dialogs.get();
  kestrune::Tfrm_main window({(home.path() + "/kestrune.ini").toStdString(), KESTRUNE_LANG_DIR},
                             std::move(dialogs));
  window.show();
  QApplication::processEvents();

  using clock = std::chrono::steady_clock;
  // How long the window went without handling its events: a timer ticks
  // every 10 ms whenever events are processed, and the longest time between
  // two ticks while a handler runs is what a user waits for the window to answer.
  double longest_gap = 0;
  auto last_tick = clock::now();
  QTimer ticks;
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    const auto now = clock::now();
    longest_gap = std::max(longest_gap, std::chrono::duration<double>(now - last_tick).count());
    last_tick = now;
  });
  const auto watch = [&] {
    last_tick = clock::now();
    ticks.start(10);
  };
  const auto unwatch = [&] {
    const auto now = clock::now();
    longest_gap = std::max(longest_gap, std::chrono::duration<double>(now - last_tick).count());
    ticks.stop();
  };
  const auto peak_kib = [] {
    struct rusage use {};
    ::getrusage(RUSAGE_SELF, &use);
    return static_cast<long>(use.ru_maxrss);
  };
  if (mode == "add") {
    // The scan alone, on the same tree, just before: once to warm the
    // caches, then the fastest of three, so that what Button6Click takes
    // beyond it is the filling of the list.
    std::vector<std::string> scan_list;
    double scan = 1e9;
    for (int i = 0; i < 4; ++i) {
      scan_list.clear();
      const auto t = clock::now();
      kestrune::ScanFolder(kestrune::scan_mask_for(folder), scan_list);
      if (i > 0) scan = std::min(scan, seconds_since(t));
    }

    folders.push_back(folder);
    const auto start = clock::now();
    watch();
    window.Button6Click();
    QApplication::processEvents();
    unwatch();
    const double add = seconds_since(start);
    std::printf(
        "{\"scan_s\": %.6f, \"add_s\": %.6f, \"rows\": %zu, \"scanned\": %zu, "
        "\"longest_gap_s\": %.6f, \"peak_kib\": %ld}\n",
        scan, add, window.file_list().size(), scan_list.size(), longest_gap, peak_kib());
    return window.file_list().size() == scan_list.size() ? 0 : 1;
  }

  // Adding the folder is timed too: the command line scans it in its run.
  folders.push_back(folder);
  folders.push_back(argv[3]);
  const auto start = clock::now();
  window.Button6Click();
  window.Button1Click();
  QApplication::processEvents();
  const double listed = seconds_since(start);
  const long listed_kib = peak_kib();
  watch();
  if (mode == "run") {
    window.Button2Click();
  } else {
    window.btn_previewClick();
  }
  QApplication::processEvents();
  unwatch();
  const double run = seconds_since(start);
  std::printf(
      "{\"%s_s\": %.6f, \"rows\": %zu, \"listed_s\": %.6f, \"listed_kib\": %ld, "
      "\"longest_gap_s\": %.6f, \"peak_kib\": %ld}\n",
      mode.c_str(), run, window.file_list().size(), listed, listed_kib, longest_gap, peak_kib());
  return script->errors == 0 ? 0 : 1;
}
