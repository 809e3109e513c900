#pragma once
// The program's only window. It owns the music info record, the scan list,
// the settings values and the language texts for the life of the program, and
// hosts the sorting run: the run walks the rows of its file list, writes the
// status words there and moves its progress bar.

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/file_list_model.h"
#include "app/language.h"
#include "musicinfo/music_info.h"
#include "settings/settings.h"
#include "sorting/journal.h"
#include "sorting/sorting_run.h"
#include "sorting/undo.h"

class QAction;
class QBoxLayout;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTranslator;

namespace kestrune {

class AttentionFilter;
class FileListView;

// Where the window keeps its settings file and finds its language files.
struct WindowPaths {
  std::string settings_file;
  std::string lang_folder;
  // Where the runs' journals are kept (and the undo finds them).
  std::string runs_folder = default_runs_folder();
};

// The maker's web address, shown in the caption after the product and version.
inline constexpr const char* kMakerAddress = "https://kestrune.example.org";

class Tfrm_main : public QMainWindow, private SortingHost {
  Q_OBJECT

 public:
  Tfrm_main(WindowPaths paths, std::unique_ptr<WindowDialogs> dialogs, QWidget* parent = nullptr);
  ~Tfrm_main() override;

  const SettingsValues& settings() const { return settings_; }
  const LanguageTexts& language_texts() const { return texts_; }
  FileListModel& file_list() { return *file_list_; }
  // The view's model: the file list, filtered when only the rows that need
  // attention are shown.
  AttentionFilter& list_filter() { return *filter_; }
  bool running() const { return running_; }
  // How long a scan of folders, the filling of the list or a step of a walk
  // without a count goes on before the window handles its events (50 ms);
  // 0: at every chance.
  void set_answer_interval(int milliseconds) { answer_interval_ = milliseconds; }

 public slots:
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button5Click();
  void Button6Click();
  void cmb_folderChange(int index);
  void cmb_subfolderChange(int index);
  void edt_formatChange(const QString& text);
  void edt_filenameChange(const QString& text);
  void chk_copyClick(bool checked);
  void chk_filenameClick(bool checked);
  void chk_moreformatsClick(bool checked);
  void chk_winnamesClick(bool checked);
  void chk_existingClick(bool checked);
  // Duplicates: looked for in the list by a preview; files whose targets
  // hold the same recording moved into a folder by a move.
  void chk_finddupsClick(bool checked);
  void chk_movedupsClick(bool checked);
  void btn_dupdirClick();
  // The Albums page: albums kept together, "The" last, what a move leaves behind.
  void chk_albumsClick(bool checked);
  void edt_variousChange(const QString& text);
  void chk_thelastClick(bool checked);
  void chk_pruneClick(bool checked);
  void chk_companionsClick(bool checked);
  void edt_companionsChange(const QString& text);
  void cbx_langChange(int index);
  // Beyond the specified controls: the preview, stopping a run, the filter
  // and managing the list.
  void btn_previewClick();
  void btn_stopClick();
  // Takes the latest run that has not been undone back, after asking.
  void btn_undoClick();
  void chk_attentionClick(bool checked);
  void remove_selected_rows();
  void add_dropped_paths(const std::vector<std::string>& paths);
  // Help > About: the version and what the program does.
  void act_aboutClick();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // The controls of the window, group by group, each added to the layout
  // it is given.
  void build_controls();
  void build_caption_panel(QBoxLayout* root, const QString& product);
  void build_source_group(QBoxLayout* columns);
  void build_settings_group(QBoxLayout* right);
  void build_folders_page();
  void build_file_names_page();
  void build_destination(QBoxLayout* settings_layout);
  void build_run_choices(QBoxLayout* settings_layout);
  void build_language_group(QBoxLayout* right);
  void build_run_buttons(QBoxLayout* body);
  void connect_controls();
  // The menus (with the shortcuts) and the status bar, beyond the drawn window.
  void build_menu_bar();
  void build_status_bar();
  // A tooltip on every control, in the current language, with its shortcut.
  void apply_tooltips();
  // Qt's own texts (standard buttons, file dialogs) in the chosen language.
  void load_qt_translation();
  // The place and the column widths of the last session, when they fit a screen.
  void restore_geometry();
  void save_geometry();
  // The list got or lost rows: what was said about it no longer holds.
  void list_changed();
  // What "Undo last run" asks: which run, and what would become of its files.
  QString undo_question(const RunListing& run, const UndoReport& plan) const;
  void build_album_page();
  void show_album_settings();
  void apply_album_language();
  void FormCreate();
  void FormClose();
  void ApplyLanguage();
  void show_subfolder_choice();
  void set_run_controls_enabled(bool enabled);
  // Undo is there while no run is and a run that can be undone exists.
  void update_undo_button();
  // Whether Undo has a run to take back: the newest run that changed
  // something and was not undone, unless the last run kept no journal (Undo
  // would then take back an earlier run in its place).
  bool undo_available() const;
  // The destination for a run or a preview; nullopt (and the user told why)
  // when there is none to use.
  // `writing`: for a run, which is refused too when nothing can be written there.
  std::optional<std::string> usable_destination(bool writing);
  // The duplicates folder of a move that puts files already there aside:
  // nullopt in `aside` when the run puts none aside; false (and the user
  // told why) when the folder asked for is not there.
  bool usable_aside(std::optional<DuplicatesAside>& aside);
  // The folder controls are there for a move only.
  void show_aside_choice();
  // Around a run or a preview: the controls, the stop request, the outcomes
  // of an earlier walk, and afterwards the filter and the summary line.
  void begin_walk();
  // `focus`: the button that started the walk, which keeps the focus (Start
  // when it is disabled by then).
  void end_walk(std::function<QString()> summary, QWidget* focus);
  // Called during a scan of folders and the filling of the list: now and
  // then shows the count of files `found` so far and lets the window handle
  // its events (once that takes long enough to be seen, the window is busy
  // as during a run until the files are listed). False once Stop was asked
  // for. `now`: at once if the window is busy already.
  bool listing_goes_on(std::size_t found, bool now = false);
  // Lists the batches (when `whole`: the scans were not stopped) and ends the
  // busy state; the count of rows added.
  std::size_t list_batches(std::vector<FileListModel::Batch> batches, bool whole);
  // During a walk's long steps that have no count (the findings of a
  // million rows shown): now and then the window handles its events, its
  // progress bar busy.
  void answer_busy();
  void show_row_count();
  void show_progress_text();
  void show_empty_hint();

  // SortingHost: the run reads and marks the rows of the file list.
  std::size_t row_count() const override;
  std::string row_path(std::size_t row) const override;
  void set_row_status(std::size_t row, const std::string& status) override;
  void progress_start(std::size_t maximum) override;
  void progress_set(std::size_t position) override;
  void progress_end() override;
  void progress_busy() override;
  void process_events() override;
  void row_placed(std::size_t row, const PlaceResult& result) override;
  bool stop_requested() const override { return stop_requested_; }
  // A destination chosen during the run takes the rows placed after.
  std::string destination_now() const override { return settings_.Dest_Path; }
  std::string row_root(std::size_t row) const override;
  void folder_done(const FolderAfter& folder) override;

  WindowPaths paths_;
  std::unique_ptr<WindowDialogs> dialogs_;

  std::vector<std::string> ScanList;
  std::string last_scan_folder_;  // where Add dir's picker opens next
  std::unique_ptr<Tmusicinfo> MusicInfo;
  SettingsValues settings_;
  LanguageTexts texts_;

  bool running_ = false;
  bool listing_ = false;    // folders scanned, or rows made, with the window busy
  QElapsedTimer answered_;  // since the window last handled its events
  int answer_interval_;
  QPointer<QWidget> focus_before_listing_;
  bool stop_requested_ = false;   // end the run after the current file
  bool close_requested_ = false;  // and then close the window
  // The last run went ahead without a journal: there is nothing to undo
  // until a run keeps one again.
  bool last_run_unjournaled_ = false;

  // The walk in progress: rows counted and done, what the run did so far,
  // where target paths go below the destination, and when the view last
  // followed the current row.
  std::size_t walk_total_ = 0, walk_done_ = 0;
  RunSummary run_summary_;
  QElapsedTimer view_followed_;
  // Makes the summary line in the current language.
  std::function<QString()> summary_;

  FileListModel* file_list_ = nullptr;
  AttentionFilter* filter_ = nullptr;

  // The controls keep the names of the form they come from. What the numbered
  // ones are: Label9 the caption, Label10 and Label11 the description and the
  // note; GroupBox2 the source files, Button4 Add files, Button6 Add folder,
  // Button5 Clear list, ListView1 the file list; PageControl1 the folder and
  // file-name pages (tab01 folders, tab02 file names, tab03 albums), Label3 and
  // Label4 the folder and subfolder choices, Label5 the album folder pattern;
  // Label1 the destination, Button1 its picker; GroupBox1 the language,
  // Label2 its prompt; Button2 Start, Button3 Close; ProgressBar1 a run's
  // progress.
  QLabel* Label9 = nullptr;
  QLabel* Label10 = nullptr;
  QLabel* Label11 = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QPushButton* Button4 = nullptr;
  QPushButton* Button6 = nullptr;
  QPushButton* Button5 = nullptr;
  FileListView* ListView1 = nullptr;
  QLabel* lbl_count = nullptr;
  QCheckBox* chk_attention = nullptr;
  QLabel* lbl_summary = nullptr;
  QGroupBox* grp_settings = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* tab01 = nullptr;
  QWidget* tab02 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QComboBox* cmb_folder = nullptr;
  QComboBox* cmb_subfolder = nullptr;
  QLabel* Label5 = nullptr;
  QLineEdit* edt_format = nullptr;
  QCheckBox* chk_filename = nullptr;
  QLabel* lbl_filename = nullptr;
  QLineEdit* edt_filename = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* edt_dest = nullptr;
  QPushButton* Button1 = nullptr;
  QCheckBox* chk_copy = nullptr;
  QCheckBox* chk_moreformats = nullptr;
  QCheckBox* chk_winnames = nullptr;
  QCheckBox* chk_existing = nullptr;
  QCheckBox* chk_movedups = nullptr;
  QLineEdit* edt_dupdir = nullptr;
  QPushButton* btn_dupdir = nullptr;
  QCheckBox* chk_finddups = nullptr;
  QWidget* tab03 = nullptr;
  QCheckBox* chk_albums = nullptr;
  QLabel* lbl_various = nullptr;
  QLineEdit* edt_various = nullptr;
  QLabel* lbl_legend_artist = nullptr;
  QLabel* lbl_legend_disc = nullptr;
  QCheckBox* chk_thelast = nullptr;
  QCheckBox* chk_prune = nullptr;
  QCheckBox* chk_companions = nullptr;
  QLabel* lbl_companions = nullptr;
  QLineEdit* edt_companions = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QLabel* Label2 = nullptr;
  QComboBox* cbx_lang = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button3 = nullptr;
  QPushButton* btn_preview = nullptr;
  QPushButton* btn_stop = nullptr;
  QPushButton* btn_undo = nullptr;
  QProgressBar* ProgressBar1 = nullptr;

  // The menus' actions: the same handlers as the buttons, with shortcuts.
  QAction* act_addfiles = nullptr;
  QAction* act_adddir = nullptr;
  QAction* act_clear = nullptr;
  QAction* act_quit = nullptr;
  QAction* act_preview = nullptr;
  QAction* act_start = nullptr;
  QAction* act_stop = nullptr;
  QAction* act_undo = nullptr;
  QAction* act_about = nullptr;
  std::unique_ptr<QTranslator> qt_translator_;
};

}  // namespace kestrune
