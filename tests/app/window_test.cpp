// A real Tfrm_main under the offscreen platform: start-up, the handlers,
// closing, the language switch, collecting files and the run.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <filesystem>

#include "app/file_list_model.h"
#include "app/file_list_view.h"
#include "platform/file_ops.h"
#include "platform/ini_file.h"
#include "support/audio_pairs.h"
#include "support/byte_builders.h"
#include "support/mount.h"
#include "window_driving.h"
#include "window_fixture.h"

using namespace kestrune;
using namespace kestrune::test;

// Drives a real main window through its own controls and compares what the settings, the file
// list, the labels and the disk then show. A test makes a WindowHome, writes the settings and
// language files it wants, and calls open() after that, because the window reads them at start-up.
// Answers to dialogs go into home.script before the click that opens them; the scripted dialogs
// take them from the front and record what they were asked. A click on Preview, Start or Undo
// returns when the work has ended, so tests that act during it use a zero timer, which fires while
// the window processes events.
class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls these private slots in the order declared. A slot ending in _data is not a test:
  // it fills a table, and the slot of the same name without the ending runs once for every row of
  // it. A new test must be declared here as a slot, or it is compiled but not run.
  void startup_without_settings_file_shows_defaults();
  void startup_puts_a_hand_written_settings_file_into_the_controls();
  void startup_with_index_out_of_range_shows_no_selection_and_keeps_value_data();
  void startup_with_index_out_of_range_shows_no_selection_and_keeps_value();
  void every_handler_updates_the_settings_at_once();
  void destination_gets_a_trailing_separator_and_cancel_changes_nothing();
  void close_writes_the_eight_keys_and_keeps_foreign_lines_data();
  void close_writes_the_eight_keys_and_keeps_foreign_lines();
  void close_with_unwritable_settings_tells_the_user_and_still_closes();
  void language_switch_recaptions_at_once();
  void add_files_add_folder_and_clear_through_dialogs();
  void more_formats_box_lists_offers_and_reads_the_new_formats();
  void windows_names_and_existing_folders_boxes_change_the_preview_and_the_run();
  void run_marks_rows_places_files_and_reenables_buttons();
  void run_is_refused_without_an_existing_destination_data();
  void run_is_refused_without_an_existing_destination();
  void stop_or_close_during_run_data();
  void stop_or_close_during_run();
  void preview_fills_targets_and_changes_nothing();
  void run_with_a_blocked_folder_shows_the_failure_in_its_row_and_the_summary();
  void dropped_files_are_listed_and_dropped_folders_scanned();
  void adding_folders_answers_meanwhile_and_lists_the_same_rows();
  void delete_and_the_context_menu_remove_the_selected_rows();
  void the_view_follows_the_current_row_and_progress_counts_rows();
  void hundred_thousand_rows_arrive_in_one_batch();
  void a_long_preview_answers_until_its_findings_are_shown();
  void no_caption_is_clipped_data();
  void no_caption_is_clipped();
  void file_dialog_filters_match_any_letter_case();
  void program_answers_version_and_help_without_a_display();
  void a_display_that_cannot_be_opened_ends_in_the_demo();
  void opens_centred_and_resizes_down_to_its_layout_minimum();
  void focus_returns_to_start_after_a_run();
  void destination_picker_opens_at_the_destination_and_add_dir_at_its_last_folder();
  void undo_takes_the_last_run_back_after_asking();
  void undo_of_a_destination_mounted_elsewhere_asks_for_its_place();
  void run_without_a_writable_journal_goes_ahead_only_when_the_user_says_so();
  void undo_offers_no_earlier_run_after_a_run_without_a_journal();
  void undo_refuses_while_a_command_line_run_goes();
  void albums_page_keeps_albums_together_and_a_move_takes_what_it_leaves_behind();
  void language_name_wins_over_a_shifted_index_data();
  void language_name_wins_over_a_shifted_index();
  void duplicates_in_the_list_are_marked_and_shown_among_the_rows_that_need_attention();
  void files_already_there_go_into_the_chosen_folder_and_undo_brings_them_back();
};

// With neither a settings file nor a language folder in the fresh home, what the controls show
// here can come from nothing but the program's built-in defaults.
void WindowTest::startup_without_settings_file_shows_defaults() {
  WindowHome home;
  auto w = home.open();

  // The title is checked in two parts: its first 15 characters, which end with the opening
  // bracket, and the closing bracket at the end. What stands between the brackets is left open.
  QCOMPARE(w->windowTitle().left(15), QStringLiteral("Kestrune 2.21 ["));
  QVERIFY(w->windowTitle().endsWith(']'));
  QCOMPARE(control<QLabel>(*w, "Label9")->text(), QStringLiteral("Kestrune 2.21"));
  QCOMPARE(control<QComboBox>(*w, "cmb_folder")->currentText(), QStringLiteral("Artist"));
  QCOMPARE(control<QComboBox>(*w, "cmb_subfolder")->currentText(), QStringLiteral("Year"));
  QCOMPARE(control<QLineEdit>(*w, "edt_format")->text(), QStringLiteral("%y - %a"));
  QCOMPARE(control<QLineEdit>(*w, "edt_filename")->text(), QStringLiteral("%n %a - %t"));
  QCOMPARE(control<QLineEdit>(*w, "edt_dest")->text(), QString());
  QVERIFY(control<QLineEdit>(*w, "edt_dest")->isReadOnly());
  QVERIFY(control<QCheckBox>(*w, "chk_copy")->isChecked());
  QVERIFY(!control<QCheckBox>(*w, "chk_filename")->isChecked());
  // isHidden() is asked instead of isVisible(), because this window is not shown: isVisible() is
  // false for a child of a window that is not on screen, whatever the child's own state.
  QVERIFY(!control<QLabel>(*w, "Label4")->isHidden());
  QVERIFY(control<QProgressBar>(*w, "ProgressBar1")->isHidden());
  for (const char* list : {"cmb_folder", "cmb_subfolder", "cbx_lang"}) {
    QVERIFY(!control<QComboBox>(*w, list)->isEditable());
  }

  // No lang folder: it is made, only English is listed, the built-in texts show.
  QVERIFY(exists(home.lang_folder));
  // The count of 1 shows that English is listed without a file of its own; the captions checked
  // next are the built-in texts, for the same reason.
  auto* lang = control<QComboBox>(*w, "cbx_lang");
  QCOMPARE(lang->count(), 1);
  QCOMPARE(lang->currentText(), QStringLiteral("English"));
  QCOMPARE(control<QPushButton>(*w, "Button4")->text(), QStringLiteral("Add files..."));
  QCOMPARE(control<QGroupBox>(*w, "GroupBox2")->title(), QStringLiteral("Sourcefiles"));
  QCOMPARE(control<QTabWidget>(*w, "PageControl1")->tabText(1), QStringLiteral("Filenames"));
  QCOMPARE(w->file_list().headerData(1, Qt::Horizontal).toString(), QStringLiteral("Status"));
  QCOMPARE(control<QLabel>(*w, "Label10")->text(), QString());
  QCOMPARE(control<QLabel>(*w, "Label11")->text(), QString());

  // Start-up reads the settings file but does not make it.
  QVERIFY(!exists(home.settings_file));
}

// Each key is given in a form a person might type, and each is followed into its control and into
// the settings values. Some differ from the defaults on purpose, such as CopyFiles=0 against a box
// that is ticked by default, so that a key that was not read would show.
void WindowTest::startup_puts_a_hand_written_settings_file_into_the_controls() {
  WindowHome home;
  home.add_shipped_language("Deutsch.lng");
  home.add_language("english.lng", "[General]\nStartWork=Go\n");
  // ChangeFileName=5 must tick its box although 5 is not 1, and FolderIndex=0x1 must come out as
  // 1. Both are checked further down, as currentIndex() 1 and as an isChecked() that is true.
  write_file(home.settings_file,
             "[Settings]\n"
             "LangIndex=1\n"
             "Dest_Path=/music/sorted/\n"
             "FolderIndex=0x1\n"  // Album, written in hex
             "SubFolderIndex=2\n"
             "FormatString=%a (%y)\n"
             "CopyFiles=0\n"
             "ChangeFileName=5\n"
             "FormatFileName=%n - %t\n");
  auto w = home.open();

  auto* lang = control<QComboBox>(*w, "cbx_lang");
  QCOMPARE(lang->count(), 2);  // English, then Deutsch; english.lng is not listed again
  QCOMPARE(lang->currentText(), QStringLiteral("Deutsch"));
  QCOMPARE(control<QPushButton>(*w, "Button2")->text(), QStringLiteral("Bearbeitung starten"));
  QCOMPARE(control<QComboBox>(*w, "cmb_folder")->currentIndex(), 1);
  // The subfolder index 2 is taken over although the list is hidden under an album folder. The
  // choice is thus kept and can come back when another folder kind is chosen.
  QCOMPARE(control<QComboBox>(*w, "cmb_subfolder")->currentIndex(), 2);
  QVERIFY(control<QLabel>(*w, "Label4")->isHidden());  // no subfolders under an album folder
  QVERIFY(control<QComboBox>(*w, "cmb_subfolder")->isHidden());
  QCOMPARE(control<QLineEdit>(*w, "edt_format")->text(), QStringLiteral("%a (%y)"));
  QCOMPARE(control<QLineEdit>(*w, "edt_dest")->text(), QStringLiteral("/music/sorted/"));
  QVERIFY(!control<QCheckBox>(*w, "chk_copy")->isChecked());
  QVERIFY(control<QCheckBox>(*w, "chk_filename")->isChecked());
  QCOMPARE(control<QLineEdit>(*w, "edt_filename")->text(), QStringLiteral("%n - %t"));

  // The settings values are checked beside the controls: filling a control at start-up may run its
  // change handler, and that must leave the values as the file gave them.
  const SettingsValues& s = w->settings();
  QCOMPARE(s.LangIndex, 1);
  QCOMPARE(s.FolderIndex, 1);
  QCOMPARE(s.SubFolderIndex, 2);
  QVERIFY(!s.CopyFiles);
  QVERIFY(s.ChangeFileName);
  QCOMPARE(s.Dest_Path, std::string("/music/sorted/"));

  // Choosing English reads english.lng, whatever its letter case.
  choose(lang, 0);
  QCOMPARE(control<QPushButton>(*w, "Button2")->text(), QStringLiteral("Go"));
}

// Every row names one key, the list it belongs to and a value that list has no entry for, above
// its end or below zero. Subfolder 3 is the nearest miss: index 2 is still an entry, as the test
// before this one shows.
void WindowTest::startup_with_index_out_of_range_shows_no_selection_and_keeps_value_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("list");
  QTest::addColumn<int>("value");
  QTest::newRow("folder 7") << "FolderIndex"
                            << "cmb_folder" << 7;
  QTest::newRow("folder -1") << "FolderIndex"
                             << "cmb_folder" << -1;
  QTest::newRow("subfolder 3") << "SubFolderIndex"
                               << "cmb_subfolder" << 3;
  QTest::newRow("language 5") << "LangIndex"
                              << "cbx_lang" << 5;
}

// The window must show that nothing is selected and yet hand the stored number back at close.
// FolderIndex=7 gives currentIndex() -1 on screen and FolderIndex=7 in the file afterwards.
// Writing the shown -1 instead would lose what the file held.
void WindowTest::startup_with_index_out_of_range_shows_no_selection_and_keeps_value() {
  QFETCH(QString, key);
  QFETCH(QString, list);
  QFETCH(int, value);
  WindowHome home;
  home.add_language("English.lng", "[General]\nStartWork=Go\n");
  home.add_shipped_language("Deutsch.lng");
  write_file(home.settings_file,
             "[Settings]\n" + key.toStdString() + "=" + std::to_string(value) + "\n");
  auto w = home.open();

  // The QByteArray from toLatin1() is a temporary that lives to the end of the whole statement, so
  // the pointer from constData() is still valid while control() looks the list up.
  QCOMPARE(control<QComboBox>(*w, list.toLatin1().constData())->currentIndex(), -1);
  // A language position that names no entry reads the English file.
  QCOMPARE(control<QPushButton>(*w, "Button2")->text(), QStringLiteral("Go"));
  // Closing writes the settings file, so the value read next is the one the window wrote and no
  // longer the one the test put there.
  w->close();
  QCOMPARE(IniFile(home.settings_file).read_integer("Settings", key.toStdString()), value);
}

// The settings are read right after each step, with no close or save between. s is a reference to
// the window's own values, so it shows every change without being fetched again.
void WindowTest::every_handler_updates_the_settings_at_once() {
  WindowHome home;
  auto w = home.open();
  const SettingsValues& s = w->settings();

  // Patterns keystroke by keystroke.
  auto* format = control<QLineEdit>(*w, "edt_format");
  format->selectAll();
  QTest::keyClick(format, Qt::Key_Delete);
  QCOMPARE(s.FormatString, std::string());
  std::string typed;
  // Typing goes one character at a time, with a check after each: after "%g" the setting must be
  // "%g" already. A handler that waited for Enter or for the focus to leave would fail at the
  // first character.
  for (const char c : std::string("%g/%y")) {
    QTest::keyClick(format, c);
    typed += c;
    QCOMPARE(s.FormatString, typed);
  }
  auto* file_name = control<QLineEdit>(*w, "edt_filename");
  // End puts the cursor behind the last character, so Backspace takes the "t" off "%n %a - %t".
  // The setting is then a pattern with a lone "%" at its end, which must be stored as typed.
  QTest::keyClick(file_name, Qt::Key_End);
  QTest::keyClick(file_name, Qt::Key_Backspace);
  QCOMPARE(s.FormatFileName, std::string("%n %a - %"));
  QTest::keyClicks(file_name, "c");
  QCOMPARE(s.FormatFileName, std::string("%n %a - %c"));

  auto* folder = control<QComboBox>(*w, "cmb_folder");
  // Entry 1 hides the subfolder label and list, entry 3 brings them back. On the way to 3 the
  // keyboard passes 0, 1 and 2, and the handler runs for these as well, so the last step has to
  // decide what is shown.
  choose(folder, 1);
  QCOMPARE(s.FolderIndex, 1);
  QVERIFY(control<QLabel>(*w, "Label4")->isHidden());
  QVERIFY(control<QComboBox>(*w, "cmb_subfolder")->isHidden());
  choose(folder, 3);
  QCOMPARE(s.FolderIndex, 3);
  QVERIFY(!control<QLabel>(*w, "Label4")->isHidden());
  QVERIFY(!control<QComboBox>(*w, "cmb_subfolder")->isHidden());

  // The default subfolder index is 1, so neither 2 nor 0 could be there without the handler having
  // run.
  choose(control<QComboBox>(*w, "cmb_subfolder"), 2);
  QCOMPARE(s.SubFolderIndex, 2);
  choose(control<QComboBox>(*w, "cmb_subfolder"), 0);
  QCOMPARE(s.SubFolderIndex, 0);

  // The copy box starts ticked and is clicked twice, which tests both directions. The file name
  // box starts clear, so one click must set its value to true.
  control<QCheckBox>(*w, "chk_copy")->click();
  QVERIFY(!s.CopyFiles);
  control<QCheckBox>(*w, "chk_copy")->click();
  QVERIFY(s.CopyFiles);
  control<QCheckBox>(*w, "chk_filename")->click();
  QVERIFY(s.ChangeFileName);
}

// Four clicks on the "..." button take the four queued answers in turn. After each, the field and
// the setting must agree, and a cancelled picker must leave both as they were.
void WindowTest::destination_gets_a_trailing_separator_and_cancel_changes_nothing() {
  WindowHome home;
  auto w = home.open();
  auto* dest = control<QLineEdit>(*w, "edt_dest");
  // std::nullopt stands for a picker the user cancelled, the empty string for one that came back
  // with no path. The two are queued apart because the window has to treat them alike.
  home.script->folders = {std::string("/media/Music"), std::nullopt, std::string(""),
                          std::string("/media/Other/")};

  // "/media/Music" becomes "/media/Music/" here, while "/media/Other/", which has its separator,
  // must not get a second one.
  click(control<QPushButton>(*w, "Button1"));
  QCOMPARE(dest->text(), QStringLiteral("/media/Music/"));
  QCOMPARE(w->settings().Dest_Path, std::string("/media/Music/"));
  click(control<QPushButton>(*w, "Button1"));  // cancelled
  click(control<QPushButton>(*w, "Button1"));  // an empty answer counts as cancelled
  QCOMPARE(w->settings().Dest_Path, std::string("/media/Music/"));
  QCOMPARE(dest->text(), QStringLiteral("/media/Music/"));
  click(control<QPushButton>(*w, "Button1"));  // already ends in a separator
  QCOMPARE(w->settings().Dest_Path, std::string("/media/Other/"));
  // The counter goes up when a dialog opens and finds its queue empty. It stays 0 here because
  // four answers met four pickers; answers left over in a queue would not be counted.
  QCOMPARE(home.script->unexpected, 0);
}

// Both ways out of the window are tried, so that neither the button nor the close event can miss
// the saving.
void WindowTest::close_writes_the_eight_keys_and_keeps_foreign_lines_data() {
  QTest::addColumn<bool>("through_button");
  QTest::newRow("Close button") << true;
  QTest::newRow("close box") << false;
}

// The window starts from a file that has a comment, a section and a key that are not its own,
// changes three settings and closes. The written file must hold the new values, the unchanged
// defaults and all that was foreign to it.
void WindowTest::close_writes_the_eight_keys_and_keeps_foreign_lines() {
  QFETCH(bool, through_button);
  WindowHome home;
  write_file(home.settings_file,
             "; kept by hand\n"
             "[Other]\n"
             "Colour=blue\n"
             "[Settings]\n"
             "FolderIndex=2\n"
             "Unknown=stays\n");
  auto w = home.open();
  // The window is shown so that isVisible() being false after the close means something; it would
  // be false for a window that was not shown at all.
  w->show();
  home.script->folders = {home.dir.path()};
  click(control<QPushButton>(*w, "Button1"));
  control<QCheckBox>(*w, "chk_copy")->click();
  // The typed "!" lands at the end of the default pattern, so "%y - %a!" is expected in the file.
  QTest::keyClicks(control<QLineEdit>(*w, "edt_format"), "!");

  if (through_button) {
    click(control<QPushButton>(*w, "Button3"));
  } else {
    // close() returns true when the window accepted its close event. The button gives no such
    // answer, so the check after the branches, that the window is gone, covers both ways.
    QVERIFY(w->close());
  }
  QVERIFY(!w->isVisible());

  const IniFile ini(home.settings_file);
  // The entries are read in the order of the file. FolderIndex and Unknown were there before and
  // keep their places at the front; keys the file did not have yet follow behind them in the order
  // they are written. The list therefore has to be extended when a new setting is added.
  const auto entries = ini.section_entries("Settings");
  std::vector<std::string> keys;
  for (const auto& [key, value] : entries) keys.push_back(key);
  const std::vector<std::string> expected_keys = {
      "FolderIndex",      "Unknown",        "Dest_Path",      "SubFolderIndex", "FormatString",
      "CopyFiles",        "LangIndex",      "ChangeFileName", "FormatFileName", "LangName",
      "MoreFormats",      "WindowsNames",   "MatchExisting",  "FindDuplicates", "MoveDuplicates",
      "DuplicatesFolder", "KeepAlbums",     "VariousArtists", "TheLast",        "PruneSources",
      "Companions",       "CompanionNames", "WindowGeometry", "ColumnWidths"};
  // Both sides go through strings() so that a mismatch prints the values; QCOMPARE cannot print a
  // vector of std::string by itself.
  QCOMPARE(strings(keys), strings(expected_keys));
  QCOMPARE(ini.read_string("Settings", "Dest_Path"), home.dir.path() + "/");
  // FolderIndex was 2 in the file and was not touched in the window, so it must come back as 2.
  // The keys the file did not have are expected with the program's defaults.
  QCOMPARE(ini.read_string("Settings", "FolderIndex"), std::string("2"));
  QCOMPARE(ini.read_string("Settings", "SubFolderIndex"), std::string("1"));
  QCOMPARE(ini.read_string("Settings", "FormatString"), std::string("%y - %a!"));
  QCOMPARE(ini.read_string("Settings", "CopyFiles"), std::string("0"));
  QCOMPARE(ini.read_string("Settings", "LangIndex"), std::string("0"));
  QCOMPARE(ini.read_string("Settings", "ChangeFileName"), std::string("0"));
  QCOMPARE(ini.read_string("Settings", "FormatFileName"), std::string("%n %a - %t"));
  QCOMPARE(ini.read_string("Settings", "LangName"), std::string("English"));
  QCOMPARE(ini.read_string("Settings", "MoreFormats"), std::string("0"));
  QCOMPARE(ini.read_string("Settings", "WindowsNames"), std::string("0"));
  QCOMPARE(ini.read_string("Settings", "MatchExisting"), std::string("0"));
  QCOMPARE(ini.read_string("Settings", "FindDuplicates"), std::string("0"));
  QCOMPARE(ini.read_string("Settings", "MoveDuplicates"), std::string("0"));
  QCOMPARE(ini.read_string("Settings", "DuplicatesFolder"), std::string());
  QCOMPARE(ini.read_string("Settings", "KeepAlbums"), std::string("0"));
  QCOMPARE(ini.read_string("Settings", "VariousArtists"), std::string("Various Artists"));
  QCOMPARE(ini.read_string("Settings", "CompanionNames"),
           std::string("cover.* folder.* front.* *.cue *.log"));
  QCOMPARE(ini.read_string("Settings", "Unknown"), std::string("stays"));
  QCOMPARE(ini.read_string("Other", "Colour"), std::string("blue"));
  QVERIFY(read_file(home.settings_file).starts_with("; kept by hand\n"));
  QVERIFY(home.script->errors.empty());
}

void WindowTest::close_with_unwritable_settings_tells_the_user_and_still_closes() {
  WindowHome home;
  make_dirs(home.settings_file);  // a folder where the file should be: no write can succeed
  auto w = home.open();
  w->show();
  click(control<QPushButton>(*w, "Button3"));

  // One error, not two: a failed save is told once, its text names the file, and the window then
  // closes all the same. Asking for another try here would leave the user unable to get out.
  QCOMPARE(home.script->errors.size(), std::size_t{1});
  QVERIFY(home.script->errors.front().contains(QString::fromStdString(home.settings_file)));
  QVERIFY(!w->isVisible());
}

// Captions are compared from several kinds of control, because each kind takes its text by another
// way: a button, a group box title, a tab, a check box and the header of the list model.
void WindowTest::language_switch_recaptions_at_once() {
  WindowHome home;
  home.add_shipped_language("English.lng");
  home.add_shipped_language("Deutsch.lng");
  auto w = home.open();
  auto* lang = control<QComboBox>(*w, "cbx_lang");
  auto* start = control<QPushButton>(*w, "Button2");
  QCOMPARE(start->text(), QStringLiteral("Start"));
  QVERIFY(!control<QLabel>(*w, "Label10")->text().isEmpty());  // English.lng gives a description

  // findText() gives the entry's position, which is 1 here: English stands first and Deutsch is
  // the other language there is.
  choose(lang, lang->findText("Deutsch"));
  QCOMPARE(w->settings().LangIndex, 1);
  QCOMPARE(start->text(), QStringLiteral("Bearbeitung starten"));
  QCOMPARE(control<QGroupBox>(*w, "GroupBox1")->title(), QStringLiteral("Programmsprache"));
  QCOMPARE(control<QTabWidget>(*w, "PageControl1")->tabText(0), QStringLiteral("Ordnererstellung"));
  QCOMPARE(control<QCheckBox>(*w, "chk_copy")->text(),
           QStringLiteral("Quelldateien nicht löschen"));
  QCOMPARE(w->file_list().headerData(0, Qt::Horizontal).toString(), QStringLiteral("Dateiname"));
  // Not translated: the list entries and the "..." button.
  QCOMPARE(control<QComboBox>(*w, "cmb_folder")->itemText(3), QStringLiteral("Year"));
  QCOMPARE(control<QPushButton>(*w, "Button1")->text(), QStringLiteral("..."));

  // A language whose file went away after start-up falls back to English.
  QVERIFY(std::remove((home.lang_folder + "/Deutsch.lng").c_str()) == 0);
  // Choosing English and then Deutsch again makes the window load the file a second time. The
  // entry is still in the list, since the list was filled at start-up, and LangIndex follows the
  // entry chosen (1), while the captions fall back to English.
  choose(lang, 0);
  choose(lang, 1);
  QCOMPARE(w->settings().LangIndex, 1);
  QCOMPARE(start->text(), QStringLiteral("Start"));
}

// Add files takes what the dialog returns as it is, while Add dir searches the folder and keeps
// music files. The files are laid out so that the difference can be seen.
void WindowTest::add_files_add_folder_and_clear_through_dialogs() {
  WindowHome home;
  const std::string music = home.dir / "music";
  make_dirs(music + "/sub");
  make_dirs(music + "/.archive");
  // Five of these eight are to be found: song.Mp3, b.ogg, c.WMA, .hidden.mp3 and sub/f.mp3. d.wav
  // and e.mp3.txt have the wrong ending, and .archive/g.mp3 lies in a hidden folder, which is not
  // entered, although a hidden file is listed.
  for (const char* name : {"song.Mp3", "b.ogg", "c.WMA", "d.wav", "e.mp3.txt", "sub/f.mp3",
                           ".archive/g.mp3", ".hidden.mp3"}) {
    write_file(music + "/" + name, "x");
  }
  auto w = home.open();
  FileListModel& list = w->file_list();

  // Whatever the file dialog returns is listed, in its order.
  home.script->files = {std::vector<std::string>{"/nowhere/z.mp3", "/nowhere/notes.txt"},
                        std::nullopt};
  // Neither path exists and notes.txt is no music file, yet both become rows: Add files tests
  // neither. The status column stays empty until a preview or a run has read the file.
  click(control<QPushButton>(*w, "Button4"));
  click(control<QPushButton>(*w, "Button4"));  // cancelled
  QCOMPARE(list.rowCount(), 2);
  QCOMPARE(list.data(list.index(0, 0)).toString(), QStringLiteral("z.mp3"));
  QCOMPARE(list.data(list.index(0, 1)).toString(), QString());
  QCOMPARE(list.path(1), std::string("/nowhere/notes.txt"));

  home.script->folders = {music, std::nullopt};
  click(control<QPushButton>(*w, "Button6"));
  click(control<QPushButton>(*w, "Button6"));  // cancelled
  // The rows are added behind the two already there, so the folder's files take rows 2 to 6. The
  // second picker was cancelled and adds nothing.
  QCOMPARE(list.rowCount(), 2 + 5);
  std::vector<std::string> top(5);
  for (int i = 0; i < 5; ++i) top[i] = list.path(static_cast<std::size_t>(2 + i));
  // A folder's own files come before those of its subfolders.
  QCOMPARE(top.back(), music + "/sub/f.mp3");
  // The file in the subfolder is checked to be last and then taken off. The four left are sorted
  // before the comparison, because the order of files within one folder is not fixed by this test.
  top.pop_back();
  std::sort(top.begin(), top.end());
  const std::vector<std::string> expected = {music + "/.hidden.mp3", music + "/b.ogg",
                                             music + "/c.WMA", music + "/song.Mp3"};
  QCOMPARE(strings(top), strings(expected));

  click(control<QPushButton>(*w, "Button5"));
  QCOMPARE(list.rowCount(), 0);
  QCOMPARE(home.script->unexpected, 0);
}

// The same folder is read three times, with the box off, on and off again. The box has to act on
// three things: which files a scan lists, which filters the file dialog offers, and whether the
// tags of the newer formats are read.
void WindowTest::more_formats_box_lists_offers_and_reads_the_new_formats() {
  WindowHome home;
  const std::string music = home.dir / "music";
  const std::string dest = home.dir / "out";
  make_dirs(music);
  make_dirs(dest);
  // Copies a sample from the source tree under a short name. The endings of the copies differ in
  // letter case from the samples, as in a.FLAC and c.M4a, so the scan is tested for that too.
  const auto copy = [&](const char* sample, const char* name) {
    write_file(music + "/" + name, read_file(source_path(std::string("samples/") + sample)));
  };
  copy("flac/aurelie_fontaine-les_quais.flac", "a.FLAC");
  copy("opus/linnea_berg-vinterljus.opus", "b.opus");
  copy("m4a/jonas_ekdahl-morning_ferry.m4a", "c.M4a");
  copy("ogg/tilde_park-blip.ogg", "d.ogg");
  write_file(music + "/e.flac.txt", "x");
  auto w = home.open();
  w->show();
  FileListModel& list = w->file_list();
  auto* box = control<QCheckBox>(*w, "chk_moreformats");
  QCOMPARE(box->text(), QStringLiteral("Also FLAC, Opus and M4A files"));
  QVERIFY(!box->isChecked());
  home.script->folders = {dest};
  click(control<QPushButton>(*w, "Button1"));

  // Off: the scan and the file dialog as always.
  home.script->folders = {music};
  click(control<QPushButton>(*w, "Button6"));
  // With the box off, d.ogg is the one row: the three newer formats are passed over, and
  // e.flac.txt counts by its last ending.
  QCOMPARE(list.rowCount(), 1);
  home.script->files = {std::nullopt};
  click(control<QPushButton>(*w, "Button4"));
  QCOMPARE(home.script->file_filters.back(), music_file_filters());

  // On: the scan lists the new endings in any letter case, the dialog offers them last.
  box->click();
  QVERIFY(box->isChecked());
  // The list is emptied first, since d.ogg from the scan before would otherwise stand there twice.
  click(control<QPushButton>(*w, "Button5"));
  home.script->folders = {music};
  click(control<QPushButton>(*w, "Button6"));
  std::vector<std::string> listed;
  for (int i = 0; i < list.rowCount(); ++i)
    listed.push_back(list.path(static_cast<std::size_t>(i)));
  // Sorted, because the order in which a folder's files are listed is not what is tested here.
  std::sort(listed.begin(), listed.end());
  const std::vector<std::string> all = {music + "/a.FLAC", music + "/b.opus", music + "/c.M4a",
                                        music + "/d.ogg"};
  QCOMPARE(strings(listed), strings(all));
  home.script->files = {std::nullopt};
  click(control<QPushButton>(*w, "Button4"));
  const QStringList offered = home.script->file_filters.back();
  QCOMPARE(offered, music_file_filters(true));
  QCOMPARE(offered.size(), music_file_filters().size() + 1);
  QVERIFY2(offered.back().startsWith("Flac, Opus and M4a files ("), qPrintable(offered.back()));

  // The record reads them: each file lands in its artist's folder.
  click(control<QPushButton>(*w, "Button2"));
  // "Tag OK" in every row means that the tags were read. The artist folders looked for next exist
  // only if the artist's name came out of them as well.
  for (int i = 0; i < list.rowCount(); ++i) {
    QCOMPARE(list.status(static_cast<std::size_t>(i)), std::string("Tag OK"));
  }
  for (const char* artist : {"Aurélie Fontaine", "Linnea Berg", "Jonas Ekdahl"}) {
    QVERIFY2(exists(dest + "/" + artist), artist);
  }

  // Off again: the same rows read as untagged, and the setting is kept at close.
  box->click();
  // A preview is enough to see the difference, since it works out the targets afresh for the rows
  // already listed. The rows themselves stay: switching the box off removes none.
  click(control<QPushButton>(*w, "btn_preview"));
  for (int i = 0; i < list.rowCount(); ++i) {
    const auto row = static_cast<std::size_t>(i);
    const QString target = list.data(list.index(i, FileListModel::kTargetColumn)).toString();
    const bool ogg = list.path(row) == music + "/d.ogg";
    // With two bools, != is true when exactly one of them is. d.ogg must not go to "-no artist-/",
    // and each of the other three must, because their tags are not read while the box is off.
    QVERIFY2(target.startsWith("-no artist-/") != ogg, qPrintable(target));
  }
  // A third click after the two before leaves the box ticked, so the value stored at close is 1.
  box->click();
  QVERIFY(w->close());
  QCOMPARE(IniFile(home.settings_file).read_string("Settings", "MoreFormats"), std::string("1"));
  // A second window on the same home reads the file that the first one wrote at close, which shows
  // that the setting survives to the next start.
  auto again = home.open();
  QVERIFY(control<QCheckBox>(*again, "chk_moreformats")->isChecked());
  QCOMPARE(home.script->unexpected, 0);
}

// One run takes three rows with three outcomes: a tagged song that is placed, a text file that is
// placed in the fallback folder with a warning, and the song again, whose target is then taken.
void WindowTest::run_marks_rows_places_files_and_reenables_buttons() {
  WindowHome home;
  const std::string source = home.dir / "in";
  const std::string dest = home.dir / "out";
  make_dirs(source);
  make_dirs(dest);
  write_file(source + "/song.mp3", with_id3v1("Kestrel Band", "1999"));
  write_file(source + "/notes.txt", "not music");
  auto w = home.open();
  w->show();
  home.script->folders = {dest};
  click(control<QPushButton>(*w, "Button1"));
  // The same file twice: its second copy finds the target taken.
  home.script->files = {
      std::vector<std::string>{source + "/song.mp3", source + "/notes.txt", source + "/song.mp3"}};
  click(control<QPushButton>(*w, "Button4"));

  auto* progress = control<QProgressBar>(*w, "ProgressBar1");
  std::vector<int> positions;
  bool shown_during_run = false;
  // The bar's own signal is used as the observer: it fires while the click on Start is still at
  // work. Whether the bar is visible has to be noted at that moment, because it is hidden again by
  // the time the click returns.
  connect(progress, &QProgressBar::valueChanged, [&](int value) {
    positions.push_back(value);
    shown_during_run = progress->isVisible();
  });
  click(control<QPushButton>(*w, "Button2"));

  FileListModel& list = w->file_list();
  // The status tells how reading the tags went, not whether the file was placed: row 2 says "Tag
  // OK" although it finds its target taken. The outcome stands in the result column.
  QCOMPARE(list.status(0), std::string("Tag OK"));
  QCOMPARE(list.status(1), std::string("No Tag"));
  QCOMPARE(list.status(2), std::string("Tag OK"));
  QCOMPARE(list.data(list.index(1, 1)).toString(), QStringLiteral("No Tag"));
  QVERIFY(shown_during_run);
  // The bar counts rows, so with three rows it ends at 3 of 3, the row that was not placed
  // included.
  QCOMPARE(positions.back(), 3);
  QCOMPARE(progress->maximum(), 3);
  QVERIFY(progress->isHidden());
  const std::vector<std::string> placed = {"-no artist-/notes.txt", "Kestrel Band/1999/song.mp3"};
  // Two files from three rows. The song went to artist and year, the text file to "-no artist-",
  // and the second listing of the song added nothing.
  QCOMPARE(strings(list_tree(dest)), strings(placed));
  QVERIFY(exists(source + "/song.mp3"));  // copied, not moved
  // Each row says what became of its file, in words; the tooltip adds the paths.
  QCOMPARE(list.data(list.index(0, FileListModel::kResultColumn)).toString(),
           QStringLiteral("Placed"));
  QCOMPARE(list.data(list.index(0, FileListModel::kTargetColumn)).toString(),
           QStringLiteral("Kestrel Band/1999/song.mp3"));
  // The same file listed twice: the other row is named by its whole path.
  QCOMPARE(list.data(list.index(2, FileListModel::kResultColumn)).toString(),
           "Not placed: already there, identical (placed from " + QString::fromStdString(source) +
               "/song.mp3 in this run)");
  const QString tip = list.data(list.index(2, 0), Qt::ToolTipRole).toString();
  QVERIFY2(tip.contains(QString::fromStdString(source + "/song.mp3")), qPrintable(tip));
  QVERIFY2(tip.contains(QString::fromStdString(dest + "/Kestrel Band/1999/song.mp3")),
           qPrintable(tip));
  // The numbers add up to the rows: 2 placed and 1 not placed make 3. The warning is that of
  // notes.txt, and the identical file is the song that had been placed a moment before.
  QCOMPARE(control<QLabel>(*w, "lbl_summary")->text(),
           QStringLiteral("Run: 2 placed, 1 not placed (name taken). 1 warning. Already there: 1 "
                          "identical."));
  QCOMPARE(list.data(list.index(1, FileListModel::kResultColumn)).toString(),
           QStringLiteral("Placed · Warning: not read: no reader takes files of this ending"));
  // Whatever a run switches off it must switch on again at its end, or the window could not be
  // used for a second one.
  for (const char* b : {"Button2", "Button4", "Button6", "Button5"}) {
    QVERIFY(control<QPushButton>(*w, b)->isEnabled());
  }
  QVERIFY(home.script->errors.empty());
}

void WindowTest::run_is_refused_without_an_existing_destination_data() {
  QTest::addColumn<bool>("choose_missing_folder");
  QTest::newRow("no destination") << false;
  QTest::newRow("destination gone") << true;
}

// In both rows of the table the run must refuse before it touches anything: one error, no status,
// no progress, no file made. The picker takes a folder that does not exist without complaint; it
// is Start that looks.
void WindowTest::run_is_refused_without_an_existing_destination() {
  QFETCH(bool, choose_missing_folder);
  WindowHome home;
  write_file(home.dir / "song.mp3", with_id3v1("Kestrel Band", "1999"));
  auto w = home.open();
  if (choose_missing_folder) {
    // This path is given to the window but not created, so the settings hold a destination that is
    // not on the disk.
    home.script->folders = {home.dir / "gone"};
    click(control<QPushButton>(*w, "Button1"));
  }
  home.script->files = {std::vector<std::string>{home.dir / "song.mp3"}};
  click(control<QPushButton>(*w, "Button4"));

  // The spy is set up after the file was added, so that what it counts can only come from Start. A
  // count of 0 shows that not even the bar was set.
  QSignalSpy progress(control<QProgressBar>(*w, "ProgressBar1"), &QProgressBar::valueChanged);
  click(control<QPushButton>(*w, "Button2"));
  QCOMPARE(home.script->errors.size(), std::size_t{1});
  QCOMPARE(w->file_list().status(0), std::string());
  QCOMPARE(progress.count(), 0);
  const std::vector<std::string> untouched = {"song.mp3"};
  // The whole home is compared: not only must the song still be there, nothing may have been added
  // either, such as the missing destination.
  QCOMPARE(strings(list_tree(home.dir.path())), strings(untouched));
  QVERIFY(control<QPushButton>(*w, "Button2")->isEnabled());
}

void WindowTest::stop_or_close_during_run_data() {
  QTest::addColumn<QString>("action");
  QTest::newRow("Stop") << "stop";
  QTest::newRow("close, then yes") << "close yes";
  QTest::newRow("close, then no") << "close no";
}

// The click on Start returns only when the run has ended, so the action has to come from within
// it, by a timer. The three rows of the table share the checks on what is refused during a run and
// part afterwards.
void WindowTest::stop_or_close_during_run() {
  QFETCH(QString, action);
  WindowHome home;
  const std::string dest = home.dir / "out";
  make_dirs(dest);
  std::vector<std::string> files;
  for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
    files.push_back(home.dir / name);
    write_file(files.back(), with_id3v1("Kestrel Band", "2001"));
  }
  auto w = home.open();
  w->show();
  home.script->folders = {dest};
  click(control<QPushButton>(*w, "Button1"));
  home.script->files = {files};
  click(control<QPushButton>(*w, "Button4"));
  // One answer is queued in each case: true for closing, false otherwise. Stop asks no question,
  // so there the answer stays unused, which does not count as unexpected.
  home.script->answers = {action == "close yes"};
  auto* view = control<FileListView>(*w, "ListView1");

  // Runs inside the run's first round of event processing: the list actions
  // are refused, removing rows and dropping files included.
  bool refused_during_run = false;
  // The results are gathered in a bool instead of being checked on the spot: a QVERIFY in here
  // would return from the lambda alone and let the test go on. The window as context object
  // cancels the call should the window be gone before the timer fires.
  QTimer::singleShot(0, w.get(), [&] {
    // The first term is Stop, which must be enabled. All that follow are joined with &&, so one
    // control that is wrong makes the whole value false and a later one cannot set it back.
    refused_during_run = control<QPushButton>(*w, "btn_stop")->isEnabled();
    for (const char* b : {"Button2", "Button4", "Button6", "Button5", "btn_preview"}) {
      refused_during_run = refused_during_run && !control<QPushButton>(*w, b)->isEnabled();
    }
    // All rows are selected and Delete is pressed, yet the list must still hold its three files. A
    // run works through the rows by position, and rows taken away under it would shift the rest.
    view->selectAll();
    QTest::keyClick(view, Qt::Key_Delete);
    refused_during_run = refused_during_run && w->file_list().size() == 3;
    refused_during_run = refused_during_run && !drop_files(*view, {home.dir.path()});
    if (action == "stop") {
      click(control<QPushButton>(*w, "btn_stop"));
    } else {
      // In the "close" cases this opens the question, which the script answers at once. Yes ends
      // the run after the current file and closes the window; no lets the run go on to its end.
      w->close();
    }
  });
  click(control<QPushButton>(*w, "Button2"));

  QVERIFY(refused_during_run);
  // Stop and a confirmed close both end the run early; after a "no" it must finish as if nothing
  // had happened.
  const bool stopped = action != "close no";
  QCOMPARE(w->file_list().status(0), std::string("Tag OK"));
  // Row 1 tells the cases apart: its status is empty if the run ended after row 0, and "Tag OK" if
  // it went on.
  QCOMPARE(w->file_list().status(1), std::string(stopped ? "" : "Tag OK"));
  // The current file was still placed.
  const std::vector<std::string> placed =
      stopped ? std::vector<std::string>{"Kestrel Band/2001/a.mp3"}
              : std::vector<std::string>{"Kestrel Band/2001/a.mp3", "Kestrel Band/2001/b.mp3",
                                         "Kestrel Band/2001/c.mp3"};
  QCOMPARE(strings(list_tree(dest)), strings(placed));
  QCOMPARE(home.script->questions.size(), std::size_t(action == "stop" ? 0 : 1));
  if (action == "close yes") {
    QVERIFY(!w->isVisible());
    // The settings are written even though the window was closed in the middle of a run; the
    // destination chosen before stands in the file with its separator.
    QCOMPARE(IniFile(home.settings_file).read_string("Settings", "Dest_Path"), dest + "/");
  } else {
    QVERIFY(w->isVisible());
    // The window is still open, so nothing has been saved: the settings file is written at close,
    // not after a run.
    QVERIFY(!exists(home.settings_file));
    QVERIFY(control<QPushButton>(*w, "Button2")->isEnabled());
    QVERIFY(!control<QPushButton>(*w, "btn_stop")->isEnabled());
    const QString summary = control<QLabel>(*w, "lbl_summary")->text();
    QCOMPARE(summary, stopped ? QStringLiteral("Run: 1 placed. Stopped after 1 of 3 files.")
                              : QStringLiteral("Run: 3 placed."));
    if (stopped) {
      // The rows not reached say so, and need attention: the run left them out.
      QCOMPARE(column(view, FileListModel::kResultColumn),
               QStringList({"Placed", "Not processed (stopped)", "Not processed (stopped)"}));
      // The filter drops a.mp3, which was placed without a remark, and keeps the two rows that
      // were not reached.
      control<QCheckBox>(*w, "chk_attention")->click();
      QCOMPARE(column(view, FileListModel::kNameColumn), QStringList({"b.mp3", "c.mp3"}));
    }
  }
  QCOMPARE(home.script->unexpected, 0);
}

// Every entry below root, folders included.
QStringList entries_below(const std::string& root) {
  QStringList out;
  // Folders are taken in on purpose, so that an empty folder left behind by a preview would be
  // noticed. The list is sorted below because the directory iterator gives no fixed order. The
  // root must exist, otherwise the iterator throws.
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    out << QString::fromStdString(std::filesystem::relative(e.path(), root).string());
  }
  out.sort();
  return out;
}

// Five files bring up four findings: two with one target, two whose names differ only in letter
// case, and one whose target holds a different file. Apart from these findings nothing may change.
// The pair Intro.mp3 and intro.mp3 needs a file system that tells letter case apart.
void WindowTest::preview_fills_targets_and_changes_nothing() {
  WindowHome home;
  const std::string in = home.dir / "in", dest = home.dir / "out";
  make_dirs(in + "/cd2");
  make_dirs(dest + "/Kestrel Band/1999");
  write_file(in + "/song.mp3", with_id3v1("Kestrel Band", "1999"));
  write_file(in + "/cd2/song.mp3", with_id3v1("Kestrel Band", "1999"));
  write_file(in + "/Intro.mp3", silent_mpeg_frames() + "untagged");
  write_file(in + "/intro.mp3", silent_mpeg_frames() + "untagged too");
  write_file(dest + "/Kestrel Band/1999/old.mp3", "placed before");
  write_file(in + "/old.mp3", with_id3v1("Kestrel Band", "1999"));
  // Taken before the window opens and compared after the preview, so a folder made for one of the
  // targets would be found too, not only a file.
  const QStringList before = entries_below(dest);
  auto w = home.open();
  w->show();
  home.script->folders = {dest};
  click(control<QPushButton>(*w, "Button1"));
  home.script->files = {std::vector<std::string>{in + "/song.mp3", in + "/cd2/song.mp3",
                                                 in + "/Intro.mp3", in + "/intro.mp3",
                                                 in + "/old.mp3"}};
  click(control<QPushButton>(*w, "Button4"));
  control<QCheckBox>(*w, "chk_copy")->click();  // moving: a preview must move nothing either

  click(control<QPushButton>(*w, "btn_preview"));

  QCOMPARE(entries_below(dest), before);
  for (const char* f : {"/song.mp3", "/cd2/song.mp3", "/Intro.mp3", "/intro.mp3", "/old.mp3"}) {
    QVERIFY(exists(in + f));
  }
  auto* view = control<QTreeView>(*w, "ListView1");
  // The status comes from reading the files, so a preview fills it in just as a run does: the two
  // files without a tag say "No Tag".
  QCOMPARE(column(view, FileListModel::kStatusColumn),
           QStringList({"Tag OK", "Tag OK", "No Tag", "No Tag", "Tag OK"}));
  QCOMPARE(
      column(view, FileListModel::kTargetColumn),
      QStringList({"Kestrel Band/1999/song.mp3", "Kestrel Band/1999/song.mp3",
                   "-no artist-/Intro.mp3", "-no artist-/intro.mp3", "Kestrel Band/1999/old.mp3"}));
  // The other file of a clash is named by its folder and name.
  QCOMPARE(column(view, FileListModel::kResultColumn),
           QStringList({"Placed first; 1 other clashes with it (cd2/song.mp3)",
                        "Clash: same target as in/song.mp3 (this row is not placed)",
                        "Warning: same name but for letter case as in/intro.mp3 (a clash "
                        "where case is ignored)",
                        "Warning: same name but for letter case as in/Intro.mp3 (a clash "
                        "where case is ignored)",
                        "Will not be placed: a different file of that name is already there"}));
  // Not by colour alone: the marker is an icon beside the words.
  QVERIFY(!view->model()->index(0, FileListModel::kResultColumn).data(Qt::DecorationRole).isNull());
  // The view's row 2 is in/Intro.mp3. Its tooltip gives the full path and the fallback folder,
  // which the result column leaves out in favour of the warning.
  const QString tip = view->model()->index(2, 0).data(Qt::ToolTipRole).toString();
  QVERIFY2(tip.contains(QString::fromStdString(in + "/Intro.mp3")), qPrintable(tip));
  QVERIFY2(tip.contains("Fallback folder: -no artist-"), qPrintable(tip));
  // Each file once: 3 moved, 1 left out by its clash, 1 already there.
  QCOMPARE(control<QLabel>(*w, "lbl_summary")->text(),
           QStringLiteral("Preview: 3 to move, 1 left out by a clash, 1 already there. 2 warnings, "
                          "2 in fallback folders. Already there: 1 different."));

  // Only the rows that need attention: here all five; a file added after the
  // preview has no finding and is not shown.
  home.script->files = {std::vector<std::string>{in + "/old.mp3"}};
  click(control<QPushButton>(*w, "Button4"));
  // With the filter on, the sixth row is left out: old.mp3 was added again after the preview, so
  // it has no finding yet. With the filter off it is shown like the others.
  control<QCheckBox>(*w, "chk_attention")->click();
  QCOMPARE(view->model()->rowCount(), 5);
  control<QCheckBox>(*w, "chk_attention")->click();
  QCOMPARE(view->model()->rowCount(), 6);
  QCOMPARE(home.script->unexpected, 0);
}

// Each box has one file that reacts to it: "R.E.M." ends in a dot, and "marrow lane" differs only
// in letter case from a folder already at the destination. The first preview has one box on, the
// second the other.
void WindowTest::windows_names_and_existing_folders_boxes_change_the_preview_and_the_run() {
  WindowHome home;
  write_file(home.settings_file, "[Settings]\nWindowsNames=1\n");
  const std::string in = home.dir / "in", dest = home.dir / "out";
  make_dirs(in);
  make_dirs(dest + "/Marrow Lane");
  write_file(in + "/losing.mp3", with_id3v1("R.E.M.", "1991"));
  write_file(in + "/dust.mp3", with_id3v1("marrow lane", "2004"));
  auto w = home.open();
  w->show();
  auto* names = control<QCheckBox>(*w, "chk_winnames");
  auto* existing = control<QCheckBox>(*w, "chk_existing");
  QCOMPARE(names->text(), QStringLiteral("Names Windows can open, on any destination"));
  QCOMPARE(existing->text(), QStringLiteral("Use the spelling of folders already there"));
  QVERIFY(names->isChecked());  // from the settings file
  QVERIFY(!existing->isChecked());
  home.script->folders = {dest};
  click(control<QPushButton>(*w, "Button1"));
  home.script->files = {std::vector<std::string>{in + "/losing.mp3", in + "/dust.mp3"}};
  click(control<QPushButton>(*w, "Button4"));

  auto* view = control<QTreeView>(*w, "ListView1");
  click(control<QPushButton>(*w, "btn_preview"));
  // The final dot is replaced, so "R.E.M." becomes "R.E.M_", since Windows does not keep a dot at
  // the end of a name. The existing-folders box is still off, so the tag's own "marrow lane" is
  // used and brings a warning.
  QCOMPARE(column(view, FileListModel::kTargetColumn),
           QStringList({"R.E.M_/1991/losing.mp3", "marrow lane/2004/dust.mp3"}));
  QCOMPARE(column(view, FileListModel::kResultColumn),
           QStringList({"Warning: R.E.M. becomes R.E.M_, a name Windows can open",
                        "Warning: a folder differing only in letter case is already there: "
                        "Marrow Lane"}));
  QCOMPARE(control<QLabel>(*w, "lbl_summary")->text(),
           QStringLiteral("Preview: 2 to copy. 2 warnings. Names are made so that Windows can "
                          "open them."));

  // Both boxes take effect at once: the next preview and the run follow them.
  names->click();
  // names goes from on to off and existing from off to on, so both directions of change are seen
  // in the next preview.
  existing->click();
  QVERIFY(!w->settings().WindowsNames);
  QVERIFY(w->settings().MatchExisting);
  click(control<QPushButton>(*w, "btn_preview"));
  QCOMPARE(column(view, FileListModel::kTargetColumn),
           QStringList({"R.E.M./1991/losing.mp3", "Marrow Lane/2004/dust.mp3"}));
  // What was a warning is now a plain remark: the file goes into the folder that is there, under
  // that folder's spelling.
  QCOMPARE(column(view, FileListModel::kResultColumn).last(),
           QStringLiteral("To copy · Into the folder already there: Marrow Lane"));
  click(control<QPushButton>(*w, "Button2"));
  QVERIFY(exists(dest + "/Marrow Lane/2004/dust.mp3"));
  // A second folder in the other spelling would mean that the run went its own way and not that of
  // the preview. The check holds on a file system that tells letter case apart.
  QVERIFY(!exists(dest + "/marrow lane"));

  QVERIFY(w->close());
  QCOMPARE(IniFile(home.settings_file).read_string("Settings", "WindowsNames"), std::string("0"));
  QCOMPARE(IniFile(home.settings_file).read_string("Settings", "MatchExisting"), std::string("1"));
  QCOMPARE(home.script->unexpected, 0);
}

// A file named like the artist folder stands in its place, so the folder cannot be made. The
// failure must stay with its own row: the other song is placed as usual.
void WindowTest::run_with_a_blocked_folder_shows_the_failure_in_its_row_and_the_summary() {
  WindowHome home;
  home.add_shipped_language("English.lng");
  home.add_shipped_language("Deutsch.lng");
  const std::string in = home.dir / "in", dest = home.dir / "out";
  make_dirs(in);
  make_dirs(dest);
  write_file(in + "/song.mp3", with_id3v1("Kestrel Band", "1999"));
  write_file(in + "/other.mp3", with_id3v1("Lanterns", "2003"));
  write_file(dest + "/Kestrel Band", "a file where the artist folder must go");
  auto w = home.open();
  w->show();
  home.script->folders = {dest};
  click(control<QPushButton>(*w, "Button1"));
  home.script->files = {std::vector<std::string>{in + "/song.mp3", in + "/other.mp3"}};
  click(control<QPushButton>(*w, "Button4"));
  click(control<QPushButton>(*w, "Button2"));

  auto* view = control<QTreeView>(*w, "ListView1");
  // Both rows say "Tag OK", the failed one too, since its tags could be read. That it failed is
  // told by the result column.
  QCOMPARE(column(view, FileListModel::kStatusColumn), QStringList({"Tag OK", "Tag OK"}));
  QCOMPARE(column(view, FileListModel::kResultColumn),
           QStringList({"Failed: a file blocks the folder Kestrel Band", "Placed"}));
  QCOMPARE(column(view, FileListModel::kTargetColumn),
           QStringList({"Kestrel Band/1999/song.mp3", "Lanterns/2003/other.mp3"}));
  auto* summary = control<QLabel>(*w, "lbl_summary");
  QCOMPARE(summary->text(), QStringLiteral("Run: 1 placed, 1 failed."));
  // The file in the way still has its old content: it is neither replaced nor moved aside.
  QCOMPARE(read_file(dest + "/Kestrel Band"),
           std::string("a file where the artist folder must go"));

  control<QCheckBox>(*w, "chk_attention")->click();
  QCOMPARE(column(view, FileListModel::kNameColumn), QStringList({"song.mp3"}));

  // In German, the row and the summary too.
  auto* lang = control<QComboBox>(*w, "cbx_lang");
  // The language changes after the run has ended, with the filter still on. The finished row, the
  // summary and the header must be put into words again from what is kept about the run, not stay
  // as the text they were.
  choose(lang, lang->findText("Deutsch"));
  QCOMPARE(column(view, FileListModel::kResultColumn),
           QStringList({"Fehlgeschlagen: eine Datei blockiert den Ordner Kestrel Band"}));
  // The tooltip names it in full.
  QVERIFY(view->model()
              ->index(0, 0)
              .data(Qt::ToolTipRole)
              .toString()
              .contains(QString::fromStdString(dest + "/Kestrel Band")));
  QCOMPARE(summary->text(), QStringLiteral("Lauf: 1 abgelegt, 1 fehlgeschlagen."));
  QCOMPARE(view->model()->headerData(FileListModel::kTargetColumn, Qt::Horizontal).toString(),
           QStringLiteral("Ziel"));
}

// The Albums page: its boxes change the settings at once; a folder of an
// artist's album with a guest track and a cover, added with Add dir and
// moved, lands in one folder under "Lanterns, The" with its cover, the
// emptied folder goes (the added one stays), as the preview said; undo puts
// it all back.
void WindowTest::albums_page_keeps_albums_together_and_a_move_takes_what_it_leaves_behind() {
  // The fixture folder holds an album of three tracks and its cover. rips is the folder added and
  // "Salt Road" the one that is emptied, so the two can be told apart afterwards.
  WindowHome home;
  const std::string rips = home.dir / "rips", dest = home.dir / "out";
  const std::string sets = source_path("tests/fixtures/album_sets/");
  make_dirs(rips + "/Salt Road");
  make_dirs(dest);
  for (const char* t : {"01", "02", "04"}) {
    write_file(rips + "/Salt Road/" + t + ".mp3", read_file(sets + "guest_track/" + t + ".mp3"));
  }
  write_file(rips + "/Salt Road/cover.jpg", read_file(sets + "cover.jpg"));
  // Names and contents are both kept, to be compared after the preview, which must change nothing,
  // and after the undo, which must bring everything back.
  const auto before = tree_with_bytes(rips);
  auto w = home.open();
  w->show();
  // The first folder is for the destination button, the second for Add dir further down; both take
  // their answer from the same queue, so the order of the clicks matters.
  home.script->folders = {dest, rips};
  click(control<QPushButton>(*w, "Button1"));
  control<QCheckBox>(*w, "chk_copy")->click();  // move
  // Entry 0 of the subfolder list together with the pattern "%a" makes the album's name the folder
  // below the artist, which gives "Lanterns, The/Salt Road".
  choose(control<QComboBox>(*w, "cmb_subfolder"), 0);
  control<QLineEdit>(*w, "edt_format")->setText("%a");
  auto* various = control<QLineEdit>(*w, "edt_various");
  auto* names = control<QLineEdit>(*w, "edt_companions");
  // The two text fields are switched off while their boxes are clear, and on after the loop has
  // ticked all four.
  QVERIFY(!various->isEnabled() && !names->isEnabled());
  for (const char* box : {"chk_albums", "chk_thelast", "chk_prune", "chk_companions"}) {
    control<QCheckBox>(*w, box)->click();
  }
  QVERIFY(various->isEnabled() && names->isEnabled());
  various->setText("Compilations");
  names->setText("cover.* *.cue");
  // setText() changes the fields without a key being pressed, and the settings must follow it as
  // they follow typing.
  const SettingsValues& s = w->settings();
  QVERIFY(s.KeepAlbums && s.TheLast && s.PruneSources && s.Companions);
  QCOMPARE(s.VariousArtists, std::string("Compilations"));
  QCOMPARE(s.CompanionNames, std::string("cover.* *.cue"));
  click(control<QPushButton>(*w, "Button6"));

  auto* view = control<QTreeView>(*w, "ListView1");
  auto* summary = control<QLabel>(*w, "lbl_summary");
  // Counts the rows whose result has the text in it and asks for exactly one. The album has three
  // tracks but one cover, so the note on the cover must not be repeated on every track.
  const auto one_result_with = [&](const QString& text) {
    return column(view, FileListModel::kResultColumn).filter(text).size() == 1;
  };
  click(control<QPushButton>(*w, "btn_preview"));
  QCOMPARE(column(view, FileListModel::kTargetColumn).filter("Lanterns, The/Salt Road/").size(), 3);
  QVERIFY2(one_result_with("Companion file cover.jpg goes with its album to Lanterns, "
                           "The/Salt Road/"),
           qPrintable(column(view, FileListModel::kResultColumn).join('\n')));
  QVERIFY2(summary->text().endsWith("Companion files to place: 1, emptied folders to remove: 1."),
           qPrintable(summary->text()));
  // The preview has named the cover to be placed and the folder to be removed, and neither has
  // been touched yet.
  QCOMPARE(tree_with_bytes(rips), before);

  click(control<QPushButton>(*w, "Button2"));
  QCOMPARE(strings(list_tree(dest)),
           QStringList({"Lanterns, The/Salt Road/01.mp3", "Lanterns, The/Salt Road/02.mp3",
                        "Lanterns, The/Salt Road/04.mp3", "Lanterns, The/Salt Road/cover.jpg"}));
  // "Salt Road" is gone because the move took its tracks and its cover and left it empty. The
  // folder that was added stays, although it is empty now as well.
  QVERIFY(is_directory(rips) && !path_exists(rips + "/Salt Road"));
  QVERIFY(
      one_result_with("Placed · Companion file cover.jpg placed with its album in Lanterns, "
                      "The/Salt Road/"));
  QVERIFY2(
      summary->text().endsWith("Companion files placed: 1, stayed: 0, emptied folders removed: 1."),
      qPrintable(summary->text()));

  home.script->answers = {true};
  click(control<QPushButton>(*w, "btn_undo"));
  // Undo has to make the removed folder again before the files can return to it, and the summary
  // counts it.
  QVERIFY2(summary->text().endsWith("Emptied folders made again: 1."), qPrintable(summary->text()));
  QCOMPARE(tree_with_bytes(rips), before);
  QVERIFY(list_tree(dest).empty());
  QVERIFY(home.script->errors.empty());
}

// Three files are moved, one of them is changed afterwards, and then undo is asked for three
// times: declined, declined with another destination in the field, and accepted. The changed file
// must stay where it is.
void WindowTest::undo_takes_the_last_run_back_after_asking() {
  WindowHome home;
  const std::string in = home.dir / "in", dest = home.dir / "out";
  make_dirs(in);
  make_dirs(dest);
  const std::vector<std::string> names = {"a.mp3", "b.mp3", "c.mp3"};
  // Every file begins with its own name, so the three differ in content and a file put back in the
  // wrong place would be found at the end.
  for (const auto& n : names) write_file(in + "/" + n, n + with_id3v1("Kestrel Band", "1999"));
  auto w = home.open();
  w->show();
  auto* undo = control<QPushButton>(*w, "btn_undo");
  QVERIFY(!undo->isEnabled());  // no run yet
  home.script->folders = {dest};
  click(control<QPushButton>(*w, "Button1"));
  control<QCheckBox>(*w, "chk_copy")->click();  // move
  home.script->files = {std::vector<std::string>{in + "/a.mp3", in + "/b.mp3", in + "/c.mp3"}};
  click(control<QPushButton>(*w, "Button4"));
  click(control<QPushButton>(*w, "Button2"));
  QCOMPARE(list_tree(dest).size(), std::size_t{3});
  QVERIFY(undo->isEnabled());
  // The user edits one of the moved files: it stays where it is.
  write_file(dest + "/Kestrel Band/1999/b.mp3", "edited");

  // The question names the run: its mode, its files, where and when (the
  // time of its journal, local), and what would become of them.
  home.script->answers = {false};
  click(undo);
  // The expected time is read from the journal and not from the clock, so the test cannot fail
  // because a minute went by. There has been one run, which makes it entry 0; its time is turned
  // into local time, as in the question.
  const QString at =
      QDateTime::fromString(QString::fromStdString(list_runs(home.runs_folder)[0].header.time),
                            Qt::ISODate)
          .toLocalTime()
          .toString("HH:mm");
  // "2 files" and "1 file" add up to the three that were moved: a.mp3 and c.mp3 can go back, b.mp3
  // cannot.
  const QString asked = "Undo the move of 3 files into " + QString::fromStdString(dest) + "/ at " +
                        at + "? 2 files go back to their sources. 1 file stays where it is: it " +
                        "changed or is gone since the run.";
  QCOMPARE(home.script->questions.back(), asked);
  QCOMPARE(list_tree(dest).size(), std::size_t{3});  // answered no
  // With another destination in the box, it says that this is not that one.
  make_dirs(home.dir / "elsewhere");
  home.script->folders = {home.dir / "elsewhere"};
  click(control<QPushButton>(*w, "Button1"));
  home.script->answers = {false};
  click(undo);
  // The same question with one sentence more. The undo still concerns the old destination; that
  // another folder is in the field changes what is said, not what is undone.
  QCOMPARE(home.script->questions.back(), asked + " That is not the destination shown now (" +
                                              QString::fromStdString(home.dir / "elsewhere/") +
                                              ").");

  home.script->answers = {true};
  click(undo);
  auto* view = control<QTreeView>(*w, "ListView1");
  // The rows are the ones the run left in the list, and undo writes its own results over those of
  // the run.
  QCOMPARE(column(view, FileListModel::kResultColumn),
           QStringList({"Moved back to its source",
                        "Not undone: changed since the run, kept at Kestrel Band/1999/b.mp3",
                        "Moved back to its source"}));
  QCOMPARE(control<QLabel>(*w, "lbl_summary")->text(),
           QStringLiteral("Undo: 2 undone, 1 not undone."));
  QCOMPARE(read_file(in + "/a.mp3"), "a.mp3" + with_id3v1("Kestrel Band", "1999"));
  QCOMPARE(read_file(in + "/c.mp3"), "c.mp3" + with_id3v1("Kestrel Band", "1999"));
  // The year folder is still there because the edited file is in it; the other two files have
  // left.
  QCOMPARE(strings(list_tree(dest)), QStringList({"Kestrel Band/1999/b.mp3"}));
  // A run that was undone is not offered a second time, not even for the file that was left
  // behind.
  QVERIFY(!undo->isEnabled());  // the only run is undone
  QVERIFY(control<QPushButton>(*w, "Button2")->isEnabled());
  QVERIFY(home.script->errors.empty());
}

// The run's destination is gone from its place (a stick mounted at another
// place now): undo says so, and undoes the run from the folder the user names.
void WindowTest::undo_of_a_destination_mounted_elsewhere_asks_for_its_place() {
  WindowHome home;
  const std::string in = home.dir / "in", dest = home.dir / "stick", now = home.dir / "stick2";
  make_dirs(in);
  make_dirs(dest);
  const std::string song = "a.mp3" + with_id3v1("Kestrel Band", "1999");
  write_file(in + "/a.mp3", song);
  auto w = home.open();
  home.script->folders = {dest};
  click(control<QPushButton>(*w, "Button1"));
  control<QCheckBox>(*w, "chk_copy")->click();  // move
  home.script->files = {std::vector<std::string>{in + "/a.mp3"}};
  click(control<QPushButton>(*w, "Button4"));
  click(control<QPushButton>(*w, "Button2"));
  QVERIFY(!exists(in + "/a.mp3"));
  // Renaming the folder stands in for a disk that is mounted at another place: the files are
  // unchanged, but the path in the journal leads nowhere.
  QCOMPARE(::rename(dest.c_str(), now.c_str()), 0);

  auto* undo = control<QPushButton>(*w, "btn_undo");
  // One answer is enough here: after a "no" to choosing a folder there is no second question, and
  // the files stay as they are.
  home.script->answers = {false};
  click(undo);
  QCOMPARE(home.script->questions.size(), std::size_t{1});
  QCOMPARE(home.script->questions[0],
           "The destination of that run is not there: " + QString::fromStdString(dest) +
               "/ (is the disk plugged in?). If it is mounted at another place now, choose that "
               "folder to undo the run from there. Choose it?");
  QCOMPARE(read_file(now + "/Kestrel Band/1999/a.mp3"), song);  // answered no

  // Two answers this time, yes to choosing the folder and yes to the undo itself. With the
  // question declined before, that makes three in all, and number 2 is the undo question with the
  // new place in it.
  home.script->answers = {true, true};
  home.script->folders = {now};
  click(undo);
  QCOMPARE(home.script->questions.size(), std::size_t{3});
  // The picker opens at the place noted for the run, although it is gone, so the user starts from
  // the path that was searched for.
  QCOMPARE(home.script->folder_starts.back(), dest + "/");
  QVERIFY2(home.script->questions[2].startsWith("Undo the move of 1 file into " +
                                                QString::fromStdString(now) + "/ at "),
           qPrintable(home.script->questions[2]));
  QCOMPARE(read_file(in + "/a.mp3"), song);
  QVERIFY(!exists(now + "/Kestrel Band/1999/a.mp3"));
  // The old destination must not come into being again as a side effect of the undo.
  QVERIFY(!exists(dest));
  QVERIFY(home.script->errors.empty());
  QCOMPARE(home.script->unexpected, 0);
}

// The command-line tool moves files into the same state folder and is
// paused at its second transfer (its test seam), holding its journal: Undo
// last run says the run is still going and undoes nothing, not even the
// window's own older run; once the run has ended, it is the one undone.
void WindowTest::undo_refuses_while_a_command_line_run_goes() {
  WindowHome home;
  // The folder is set before open(), because the window is given its paths there. It is the place
  // the command-line tool uses when XDG_STATE_HOME is home.dir/xdg, so both programs find each
  // other's journals.
  home.runs_folder = home.dir / "xdg/kestrune/runs";
  const std::string in = home.dir / "in", dest = home.dir / "out";
  make_dirs(in);
  make_dirs(dest);
  write_file(in + "/old.mp3", "old" + with_id3v1("Older Band", "1990"));
  auto w = home.open();
  w->show();
  home.script->folders = {dest};
  click(control<QPushButton>(*w, "Button1"));
  home.script->files = {std::vector<std::string>{in + "/old.mp3"}};
  click(control<QPushButton>(*w, "Button4"));
  // This run gives the window something of its own to undo. Without it, an undo that wrongly went
  // back to an older run could not be told from one that refused.
  click(control<QPushButton>(*w, "Button2"));  // the window's own run, a copy
  for (const auto& n : {"a.mp3", "b.mp3"})
    write_file(in + "/" + std::string(n), n + with_id3v1("Kestrel Band", "1999"));

  const std::string tool = std::string(KESTRUNE_BINARY_DIR) + "/src/cli/kestrune-cli";
  const std::string xdg = home.dir / "xdg", a = in + "/a.mp3", b = in + "/b.mp3";
  // Writes out what stdio still holds, so that the child made by fork() does not start with a copy
  // of unwritten output.
  std::fflush(nullptr);
  const pid_t run = ::fork();
  if (run == 0) {
    ::setenv("XDG_STATE_HOME", xdg.c_str(), 1);
    ::setenv("KESTRUNE_TEST_STOP_AT", "intent:2", 1);
    // Both output streams of the child go to /dev/null, which keeps the tool's own lines out of
    // the test's output.
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(tool.c_str(), tool.c_str(), "sort", "--move", "--dest", dest.c_str(), a.c_str(),
            b.c_str(), static_cast<char*>(nullptr));
    // Reached only if the tool could not be started. _exit() ends the child at once, without
    // running the destructors and exit handlers of the test program it is a copy of.
    _exit(127);
  }
  int status = 0;
  // WUNTRACED makes waitpid() return when the child stops as well as when it ends. Without it the
  // call would wait for an end that does not come while the child is paused.
  QCOMPARE(::waitpid(run, &status, WUNTRACED), run);
  QVERIFY(WIFSTOPPED(status));

  auto* undo = control<QPushButton>(*w, "btn_undo");
  // The button is enabled, since there are runs to undo. That the latest one is still going is
  // found out at the click.
  QVERIFY(undo->isEnabled());
  click(undo);
  QCOMPARE(home.script->errors.size(), std::size_t{1});
  QVERIFY2(home.script->errors.back().startsWith(
               QStringLiteral("Nothing was undone: the latest run is still going")),
           qPrintable(home.script->errors.back()));
  // The refusal comes before any question, so the user is not asked about a run that cannot be
  // undone yet.
  QVERIFY(home.script->questions.empty());
  QVERIFY(exists(dest + "/Older Band/1990/old.mp3"));

  ::kill(run, SIGCONT);
  // After SIGCONT the tool goes on from its pause, and this second wait is for its end. Exit code
  // 0 shows that the refused undo did not disturb its run.
  QCOMPARE(::waitpid(run, &status, 0), run);
  QCOMPARE(WEXITSTATUS(status), 0);
  home.script->answers = {true};
  click(undo);
  QCOMPARE(read_file(a), "a.mp3" + with_id3v1("Kestrel Band", "1999"));
  QCOMPARE(read_file(b), "b.mp3" + with_id3v1("Kestrel Band", "1999"));
  // The copy made by the window's own run is still there: one click undoes the latest run and not
  // the one before it as well.
  QVERIFY(exists(dest + "/Older Band/1990/old.mp3"));
}

void WindowTest::run_without_a_writable_journal_goes_ahead_only_when_the_user_says_so() {
  WindowHome home;
  // The runs folder is state/runs inside the home. With a file named "state" in its way it cannot
  // be created, which stops the journal but not the rest.
  write_file(home.dir / "state", "a file where the state folder must go");
  const std::string in = home.dir / "in", dest = home.dir / "out";
  make_dirs(in);
  make_dirs(dest);
  write_file(in + "/a.mp3", with_id3v1("Kestrel Band", "1999"));
  auto w = home.open();
  home.script->folders = {dest};
  click(control<QPushButton>(*w, "Button1"));
  control<QCheckBox>(*w, "chk_copy")->click();  // move
  home.script->files = {std::vector<std::string>{in + "/a.mp3"}};
  click(control<QPushButton>(*w, "Button4"));

  // The same run is tried twice, first with "no", then with "yes". After the "no" everything must
  // be as before: the source in place, the destination empty, the row without a status.
  home.script->answers = {false};
  click(control<QPushButton>(*w, "Button2"));
  QCOMPARE(home.script->questions.size(), std::size_t{1});
  const QString asked = home.script->questions[0];
  // The text between the two checked ends is the system's own reason, which is left open here.
  QVERIFY2(asked.startsWith("Undo will not be possible for this run: the journal cannot be "
                            "written (cannot create the folder " +
                            QString::fromStdString(home.runs_folder)) &&
               asked.endsWith("). Start anyway?"),
           qPrintable(asked));
  QVERIFY(exists(in + "/a.mp3"));
  QVERIFY(list_tree(dest).empty());
  QVERIFY(w->file_list().status(0).empty());  // the run never began

  home.script->answers = {true};
  click(control<QPushButton>(*w, "Button2"));
  QCOMPARE(home.script->questions.size(), std::size_t{2});
  QCOMPARE(strings(list_tree(dest)), QStringList({"Kestrel Band/1999/a.mp3"}));
  QVERIFY(!exists(in + "/a.mp3"));
  QCOMPARE(w->file_list().status(0), std::string("Tag OK"));
  QVERIFY(home.script->errors.empty());
  // The run was moved without a journal, so there is nothing undo could work from, and the button
  // must not promise it.
  QVERIFY(!control<QPushButton>(*w, "btn_undo")->isEnabled());
  QCOMPARE(home.script->unexpected, 0);
}

// After a run without a journal, "Undo last run" does not offer the run
// before it in its place.
void WindowTest::undo_offers_no_earlier_run_after_a_run_without_a_journal() {
  WindowHome home;
  const std::string in = home.dir / "in", dest = home.dir / "out";
  make_dirs(in);
  make_dirs(dest);
  // Two files for two runs: the first run copies a.mp3 with a journal, the second b.mp3 without
  // one.
  for (const char* n : {"a.mp3", "b.mp3"})
    write_file(in + "/" + n, with_id3v1("Kestrel Band", "1999"));
  auto w = home.open();
  auto* undo = control<QPushButton>(*w, "btn_undo");
  home.script->folders = {dest};
  click(control<QPushButton>(*w, "Button1"));
  home.script->files = {std::vector<std::string>{in + "/a.mp3"}};
  click(control<QPushButton>(*w, "Button4"));
  click(control<QPushButton>(*w, "Button2"));  // copies, with a journal
  QVERIFY(undo->isEnabled());

  // The journals can still be read, but no new one can be written.
  Mount read_only = Mount::read_only(home.runs_folder);
  // A mount needs rights that a normal user does not have, so the test is skipped there instead of
  // failing.
  if (!read_only.mounted()) QSKIP("a read-only bind mount needs root");
  // The list is emptied so that the second run has b.mp3 alone; a.mp3 is at the destination
  // already.
  click(control<QPushButton>(*w, "Button5"));
  home.script->files = {std::vector<std::string>{in + "/b.mp3"}};
  click(control<QPushButton>(*w, "Button4"));
  home.script->answers = {true};
  click(control<QPushButton>(*w, "Button2"));
  // The one question is whether to go on without a journal, and the script says yes to it.
  QCOMPARE(home.script->questions.size(), std::size_t{1});
  QCOMPARE(list_tree(dest).size(), std::size_t{2});
  // The first run's journal can still be read, so undo would be possible by the files alone. But
  // "last run" would then mean the run before the last, and the button is switched off.
  QVERIFY(!undo->isEnabled());
}

void WindowTest::dropped_files_are_listed_and_dropped_folders_scanned() {
  WindowHome home;
  const std::string music = home.dir / "music";
  make_dirs(music + "/sub");
  // notes.txt lies in the folder and is passed over by the scan, while cover.jpg, which is no
  // music file either, is dropped by itself and must be listed.
  for (const char* name : {"a.mp3", "notes.txt", "sub/b.ogg"}) write_file(music + "/" + name, "x");
  write_file(home.dir / "loose.wma", "x");
  write_file(home.dir / "cover.jpg", "x");
  auto w = home.open();
  auto* view = control<FileListView>(*w, "ListView1");

  // A file first, then a folder, then a file that is no music file: as Add
  // files lists whatever it is given, in the order of the drop.
  QVERIFY(drop_files(*view, {home.dir / "loose.wma", music, home.dir / "cover.jpg"}));
  const FileListModel& list = w->file_list();
  QCOMPARE(list.size(), std::size_t{4});
  QCOMPARE(list.path(0), home.dir / "loose.wma");
  QCOMPARE(list.path(1), music + "/a.mp3");
  QCOMPARE(list.path(2), music + "/sub/b.ogg");
  QCOMPARE(list.path(3), home.dir / "cover.jpg");
  QCOMPARE(control<QLabel>(*w, "lbl_count")->text(), QStringLiteral("Files: 4"));

  // Text that names no local file is not taken.
  QMimeData text;
  // The enter event is enough for this check: a drag that is not accepted on entering is not
  // followed by a drop.
  text.setText("hello");
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view->viewport(), &enter);
  QVERIFY(!enter.isAccepted());
}

// An undisturbed window first gives the expected rows; then the same folder is added while a timer
// looks on, presses Stop or closes the window. Listing with interruptions must give the same rows,
// and an interrupted listing must give none.
void WindowTest::adding_folders_answers_meanwhile_and_lists_the_same_rows() {
  WindowHome home;
  const std::string music = home.dir / "music";
  // More files in one folder than the scan and the filling of the list take
  // between two chances to answer.
  make_dirs(music + "/many");
  // Empty files will do, as adding goes by the name and does not read the content.
  for (int i = 0; i < 5000; ++i) write_file(music + "/many/" + std::to_string(i) + ".mp3", "");
  make_dirs(music + "/a/b");
  for (const char* name : {"a/x.ogg", "a/notes.txt", "a/b/y.WMA", "top.mp3"}) {
    write_file(music + "/" + name, "x");
  }
  write_file(home.dir / "loose.mp3", "x");
  // One lambda for both ways of adding, so that the checks below need not know which one was used.
  // A drop has loose.mp3 in addition, which Add dir cannot give.
  const auto add = [&](Tfrm_main& w, const QString& way) {
    if (way == "Add dir") {
      home.script->folders = {music};
      click(control<QPushButton>(w, "Button6"));
    } else {
      QVERIFY(drop_files(*control<FileListView>(w, "ListView1"), {music, home.dir / "loose.mp3"}));
    }
  };
  // Every row as the list holds it and the view shows it.
  const auto rows = [](Tfrm_main& w) {
    // Every row is written as one line with its path, the folder it was found from, its name and
    // its folder column. Comparing the lists of lines compares content and order at once.
    QStringList out;
    const FileListModel& list = w.file_list();
    for (std::size_t r = 0; r < list.size(); ++r) {
      const auto cell = [&](int c) { return list.index(static_cast<int>(r), c).data().toString(); };
      out << QString::fromStdString(list.path(r) + " | " + list.root(r)) + " | " +
                 cell(FileListModel::kNameColumn) + " | " + cell(FileListModel::kFolderColumn);
    }
    return out;
  };

  for (const QString way : {"Add dir", "drop"}) {
    // A window that never stops to answer: what both must list.
    auto quiet = home.open();
    quiet->show();
    add(*quiet, way);
    const QStringList expected = rows(*quiet);
    // 5000 numbered files and three more with a music ending, x.ogg, y.WMA and top.mp3, make 5003;
    // notes.txt is not listed. The comparison with "drop" adds 1 for loose.mp3, which gives 5004.
    QCOMPARE(expected.size(), 5003 + (way == "drop"));

    for (const QString action : {"look", "stop", "close"}) {
      auto w = home.open();
      w->show();
      // With an interval of 0 the window takes every chance to process events, so the timer below
      // is sure to fire several times instead of depending on how fast the machine is.
      w->set_answer_interval(0);
      auto* count = control<QLabel>(*w, "lbl_count");
      auto* progress = control<QProgressBar>(*w, "ProgressBar1");
      // At each chance the window gives its events while the folder is
      // scanned and the list filled: the window is busy, as during a run,
      // and counts the files found so far.
      QStringList counts;
      bool busy = true;
      QTimer answers;
      answers.setInterval(0);
      connect(&answers, &QTimer::timeout, [&] {
        // Button6 is disabled while files are being added, so this leaves out the ticks that fall
        // outside the listing.
        if (control<QPushButton>(*w, "Button6")->isEnabled()) return;  // not listing
        // Stays true only if every tick finds all of this: Stop on, Start and Preview off, the bar
        // shown. A maximum of 0, with a minimum of 0, is Qt's way to show a bar that is busy
        // without a known end, and the number of files is not known during a scan.
        busy = busy && control<QPushButton>(*w, "btn_stop")->isEnabled() &&
               !control<QPushButton>(*w, "Button2")->isEnabled() &&
               !control<QPushButton>(*w, "btn_preview")->isEnabled() && progress->isVisible() &&
               progress->maximum() == 0;
        counts << count->text();
        // Acts at the second tick, not the first, so that the listing is well under way when it is
        // broken off.
        if (counts.size() == 2 && action == "stop") click(control<QPushButton>(*w, "btn_stop"));
        if (counts.size() == 2 && action == "close") w->close();
      });
      answers.start();
      add(*w, way);
      answers.stop();
      QVERIFY2(counts.size() >= 2, qPrintable(counts.join(", ")));
      QVERIFY(busy);
      if (action == "look") {
        // The same rows in the same order; the counts only ever grew.
        QCOMPARE(rows(*w), expected);
        int before = 0;
        for (const QString& c : counts) {
          QVERIFY2(c.startsWith("Files: "), qPrintable(c));
          // "Files: " is 7 characters long, so mid(7) leaves the number: "Files: 5003" gives 5003.
          // Each count may equal the one before but not be smaller, and none may go beyond the
          // final number.
          const int n = c.mid(7).toInt();
          QVERIFY(n >= before && n <= expected.size());
          before = n;
        }
      } else {
        // Ended, and none of the folder's files listed.
        QCOMPARE(w->file_list().size(), std::size_t{0});
      }
      QCOMPARE(w->isVisible(), action != "close");
      // The label is compared again after the end, since it showed interim counts while the scan
      // went on: 0 after a stop, the full number otherwise.
      QCOMPARE(count->text(),
               QStringLiteral("Files: %1").arg(action == "look" ? expected.size() : 0));
      QVERIFY(progress->isHidden());
      QVERIFY(!control<QPushButton>(*w, "btn_stop")->isEnabled());
      QVERIFY(control<QPushButton>(*w, "Button6")->isEnabled());
      QVERIFY(w->statusBar()->currentMessage().isEmpty());
    }
  }
  // Closing during a listing asks nothing, unlike closing during a run: a question would have
  // found no answer in the script and been counted here.
  QCOMPARE(home.script->unexpected, 0);
}

void WindowTest::delete_and_the_context_menu_remove_the_selected_rows() {
  WindowHome home;
  const std::string dest = home.dir / "out";
  make_dirs(dest);
  for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
    // The content has no tag, so all three go to the fallback folder, and the files differ from
    // each other by their names at the end.
    write_file(home.dir / name, silent_mpeg_frames() + name);
  }
  auto w = home.open();
  w->show();
  home.script->folders = {dest};
  click(control<QPushButton>(*w, "Button1"));
  // a, b, a, c, a: rows 1, 3 and 5 share a target.
  home.script->files = {std::vector<std::string>{home.dir / "a.mp3", home.dir / "b.mp3",
                                                 home.dir / "a.mp3", home.dir / "c.mp3",
                                                 home.dir / "a.mp3"}};
  click(control<QPushButton>(*w, "Button4"));
  click(control<QPushButton>(*w, "btn_preview"));
  auto* view = control<FileListView>(*w, "ListView1");
  auto* selection = view->selectionModel();
  // Adds the row to what is selected already, instead of replacing it, so two calls select two
  // rows.
  const auto select = [&](int row) {
    selection->select(view->model()->index(row, 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  };

  select(0);
  select(1);
  view->setFocus();
  // Rows 0 and 1 go. Of a, b, a, c, a there remain a, c, a, in the old order.
  QTest::keyClick(view, Qt::Key_Delete);
  QCOMPARE(column(view, FileListModel::kNameColumn), QStringList({"a.mp3", "c.mp3", "a.mp3"}));
  QCOMPARE(control<QLabel>(*w, "lbl_count")->text(), QStringLiteral("Files: 3"));
  // The findings are worked out again for the rows left; the same file
  // listed twice is named by its whole path.
  const QString a = QString::fromStdString(home.dir / "a.mp3");
  // Before, the first a had two other rows on its target; with one of them removed the text must
  // say 1. The rows were not previewed again by the test, so the list itself has to bring its
  // findings up to date.
  QCOMPARE(column(view, FileListModel::kResultColumn),
           QStringList({"Placed first; 1 other clashes with it (" + a + ")",
                        "To copy · Fallback folder: -no artist-",
                        "Clash: same target as " + a + " (this row is not placed)"}));

  // The context menu offers the same.
  QAction* remove = view->remove_action();
  QVERIFY(view->actions().contains(remove));
  QCOMPARE(remove->text(), QStringLiteral("Remove selected rows"));
  selection->clearSelection();
  select(0);
  // The action is triggered directly, without opening the menu, which would wait for the user.
  remove->trigger();
  QCOMPARE(column(view, FileListModel::kNameColumn), QStringList({"c.mp3", "a.mp3"}));
  // With its twin gone, the last file has its target to itself.
  QCOMPARE(column(view, FileListModel::kResultColumn)[1],
           QStringLiteral("To copy · Fallback folder: -no artist-"));
  QCOMPARE(home.script->unexpected, 0);
}

// The 2000 files do not exist, which keeps the preview quick; the rows are gone through and
// counted all the same.
void WindowTest::the_view_follows_the_current_row_and_progress_counts_rows() {
  WindowHome home;
  const std::string dest = home.dir / "out";
  make_dirs(dest);
  auto w = home.open();
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  home.script->folders = {dest};
  click(control<QPushButton>(*w, "Button1"));
  std::vector<std::string> paths;
  for (int i = 0; i < 2000; ++i) paths.push_back(home.dir / ("gone" + std::to_string(i) + ".mp3"));
  // The paths go straight into the model, as the dialogs are not what is tested here.
  w->file_list().append_paths(paths);

  auto* progress = control<QProgressBar>(*w, "ProgressBar1");
  QStringList texts;
  // Collects the bar's text at every change, while the preview is at work, to be looked through
  // afterwards.
  connect(progress, &QProgressBar::valueChanged, [&] { texts << progress->text(); });
  click(control<QPushButton>(*w, "btn_preview"));

  // The last row is the current one and in view.
  auto* view = control<QTreeView>(*w, "ListView1");
  // Rows count from 0, so the last of 2000 is 1999. Being the current row is not enough; its
  // rectangle must also overlap the visible part of the view.
  QCOMPARE(view->currentIndex().row(), 1999);
  QVERIFY(view->viewport()->rect().intersects(view->visualRect(view->currentIndex())));
  QVERIFY(texts.contains("2000 of 2000"));
  QVERIFY(texts.first().endsWith(" of 2000"));
  QVERIFY(entries_below(dest).isEmpty());
}

// Checks that the list can take a large collection at once: one signal for the whole batch, and a
// view that can be scrolled to its end.
void WindowTest::hundred_thousand_rows_arrive_in_one_batch() {
  WindowHome home;
  auto w = home.open();
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  std::vector<std::string> paths;
  paths.reserve(100000);
  for (int i = 0; i < 100000; ++i) {
    paths.push_back("/music/collection/track" + std::to_string(i) + ".mp3");
  }
  FileListModel& list = w->file_list();
  // Views do work of their own for every rowsInserted signal. One signal for 100000 rows is what
  // keeps adding them quick; a signal for each row would make the view follow every time.
  QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
  list.append_paths(paths);
  QCOMPARE(inserted.count(), 1);
  auto* view = control<QTreeView>(*w, "ListView1");
  view->scrollToBottom();
  QCoreApplication::processEvents();
  QCOMPARE(view->model()->rowCount(), 100000);
  // The row at the top edge of the view after scrolling to the bottom. It is not the last row but
  // must be near it; the limit of 99000 leaves room for the height of the window.
  const QModelIndex top = view->indexAt(QPoint(5, 5));
  QVERIFY(top.isValid());
  QVERIFY(top.row() > 99000);
  QCOMPARE(list.data(list.index(99999, 0)).toString(), QStringLiteral("track99999.mp3"));
}

void WindowTest::a_long_preview_answers_until_its_findings_are_shown() {
  WindowHome home;
  const std::string dest = home.dir / "out";
  make_dirs(dest);
  auto w = home.open();
  w->show();
  home.script->folders = {dest};
  click(control<QPushButton>(*w, "Button1"));
  // More rows than the clashes are looked for and the rows told of between
  // two chances to answer.
  constexpr int kRows = 20000;
  std::vector<std::string> paths;
  for (int i = 0; i < kRows; ++i) paths.push_back(home.dir / ("gone" + std::to_string(i) + ".mp3"));
  w->file_list().append_paths(paths);
  // Makes the window process events at every chance, so the timer gets its turn in each phase of
  // the preview, however short the phase is.
  w->set_answer_interval(0);

  // After the last row was read the window still answers, its bar busy
  // (there is nothing to count), while Stop is there: while the clashes are
  // looked for, and while the rows' findings are shown (the first row shows
  // its own, the walk not ended yet).
  auto* progress = control<QProgressBar>(*w, "ProgressBar1");
  // Reads the result text of a row from the model itself, not from the filtered view, so the row
  // number is that of the list.
  const auto result = [&](int row) {
    return w->file_list().index(row, FileListModel::kResultColumn).data().toString();
  };
  int busy_after_rows = 0, busy_showing = 0;
  QTimer answers;
  answers.setInterval(0);
  connect(&answers, &QTimer::timeout, [&] {
    if (!control<QPushButton>(*w, "btn_stop")->isEnabled()) return;
    // Rows are read from first to last, so a status in the last one means that the reading is over
    // and the work after it has begun.
    const bool all_read = !w->file_list().status(kRows - 1).empty();
    const bool busy = all_read && progress->isVisible() && progress->maximum() == 0;
    // A bool added to an int counts the ticks where it was true. The first counter covers all of
    // the work after reading; the second counts only the ticks where row 0 had its result already
    // and the window was still busy.
    busy_after_rows += busy;
    busy_showing += busy && !result(0).isEmpty();
  });
  answers.start();
  click(control<QPushButton>(*w, "btn_preview"));
  answers.stop();
  QVERIFY(busy_after_rows > 0);
  QVERIFY(busy_showing > 0);
  QVERIFY(progress->isHidden());
  const QString gone = QStringLiteral("Cannot be placed: cannot read the source %1");
  QCOMPARE(result(0), gone.arg("gone0.mp3"));
  // The first and the last row are both checked, which shows that the findings reached the end of
  // the list: the last one names gone19999.mp3.
  QCOMPARE(result(kRows - 1), gone.arg(QStringLiteral("gone%1.mp3").arg(kRows - 1)));
  QVERIFY(control<QPushButton>(*w, "btn_preview")->isEnabled());
}

void WindowTest::no_caption_is_clipped_data() {
  QTest::addColumn<QString>("language");
  // The rows of the table come from the folder of language files, so a new language is tested
  // without a change here. chopped(4) takes off ".lng": "Deutsch.lng" gives "Deutsch".
  for (const QString& file : shipped_language_files()) {
    const QString language = file.chopped(4);
    QTest::newRow(language.toUtf8().constData()) << language;
  }
}

// Translated captions differ in length, so the layout is measured in every language. The window is
// shown for real, because sizes are final only after the layout has been done.
void WindowTest::no_caption_is_clipped() {
  QFETCH(QString, language);
  WindowHome home;
  for (const QString& file : shipped_language_files()) {
    home.add_shipped_language(file.toStdString());
  }
  auto w = home.open();
  auto* lang = control<QComboBox>(*w, "cbx_lang");
  // The language is chosen before the window is shown, so its first layout is made with the
  // captions that are measured.
  choose(lang, lang->findText(language));
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  // Both columns of the file list fit without scrolling sideways.
  QVERIFY(!control<QTreeView>(*w, "ListView1")->horizontalScrollBar()->isVisible());
  for (auto* tabs : {control<QTabWidget>(*w, "PageControl1")}) {
    for (int page = 0; page < tabs->count(); ++page) {  // each page laid out in turn
      // Controls on a page that is not in front are not visible and would be passed over below, so
      // each page is brought to the front and laid out before measuring.
      tabs->setCurrentIndex(page);
      QCoreApplication::processEvents();
      for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
        // The buttons that belong to the tab bar itself are Qt's own, for scrolling the tabs, and
        // have no caption of the program.
        if (!b->isVisible() || qobject_cast<QTabBar*>(b->parentWidget())) continue;
        // A push button's hint has a style minimum that the small "..." button does
        // not need: its caption must fit with a margin.
        const int needed = qobject_cast<QPushButton*>(b)
                               ? b->fontMetrics().horizontalAdvance(b->text()) + 8
                               : b->sizeHint().width();
        QVERIFY2(b->width() >= needed, qPrintable(b->objectName()));
        QVERIFY2(b->height() >= b->fontMetrics().height(), qPrintable(b->objectName()));
      }
      for (QLabel* l : w->findChildren<QLabel*>()) {
        if (!l->isVisible()) continue;
        if (l->wordWrap()) {
          // A label with word wrap may be narrower than its text, so the question is whether it is
          // high enough for the lines the text takes at its present width. The other labels are
          // measured in both directions.
          QVERIFY2(l->height() >= l->heightForWidth(l->width()), qPrintable(l->objectName()));
        } else {
          QVERIFY2(l->width() >= l->sizeHint().width(), qPrintable(l->objectName()));
          QVERIFY2(l->height() >= l->sizeHint().height(), qPrintable(l->objectName()));
        }
      }
      for (QGroupBox* g : w->findChildren<QGroupBox*>()) {
        // The title must be narrower than its box, since the frame needs some room beside it.
        QVERIFY2(g->width() > g->fontMetrics().horizontalAdvance(g->title()),
                 qPrintable(g->objectName()));
      }
      const QTabBar* bar = tabs->tabBar();
      for (int i = 0; i < tabs->count(); ++i) {
        QVERIFY(bar->tabRect(i).width() > bar->fontMetrics().horizontalAdvance(bar->tabText(i)));
      }
    }
  }
}

// Checks the filter texts as a file dialog would use them: each entry has its name, the files it
// must match and a set of names that no entry may match.
void WindowTest::file_dialog_filters_match_any_letter_case() {
  // With the MoreFormats setting on, the last entry is the new formats', and
  // "Compatible files" takes them in as well.
  const QStringList filters = music_file_filters(true);
  QCOMPARE(filters.size(), 5);
  // Switching the new formats on adds an entry at the end and changes the first one; the three
  // between, entries 1 to 3, must stay the same.
  QCOMPARE(music_file_filters().mid(1), filters.mid(1, 3));
  const QStringList names = {"Compatible files", "Mp3 files", "Ogg files", "Wma files",
                             "Flac, Opus and M4a files"};
  const QList<QStringList> matching = {{"a.mp3", "b.OGG", "c.Wma", "d.mP3", "g.flac", "i.M4A"},
                                       {"a.mp3", "a.MP3"},
                                       {"b.ogg", "b.Ogg"},
                                       {"c.wma", "c.WMA"},
                                       {"g.flac", "h.OPUS", "i.M4a"}};
  const QStringList never = {"d.wav", "e.mp3.txt", "mp3", "f.mp4", "g.flac.txt", "h.m4b"};
  const auto matches = [](const QString& filter, const QString& file) {
    // A filter has the form "Name (pattern pattern)". section('(', 1) takes what follows the
    // opening bracket, chopped(1) drops the closing one, and the split at the spaces leaves the
    // single patterns.
    for (const QString& pattern : filter.section('(', 1).chopped(1).split(' ')) {
      // The expression is made without an option to ignore letter case, so the pattern itself has
      // to allow for "a.MP3" as well as "a.mp3". It has to match the whole name, which is why
      // "e.mp3.txt" fails.
      if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern))
              .match(file)
              .hasMatch()) {
        return true;
      }
    }
    return false;
  };
  for (int i = 0; i < filters.size(); ++i) {
    QVERIFY(filters[i].startsWith(names[i] + " ("));
    // The loop goes through the three lists by the same index, so a new filter needs its name and
    // its examples at the same position.
    for (const QString& file : matching[i]) QVERIFY2(matches(filters[i], file), qPrintable(file));
    for (const QString& file : never) QVERIFY2(!matches(filters[i], file), qPrintable(file));
  }
  // Off, "Compatible files" is the three formats alone.
  QVERIFY(matches(music_file_filters().front(), "a.MP3"));
  QVERIFY(!matches(music_file_filters().front(), "g.flac"));
}

// Runs the built program as a process of its own, since what is tested happens before there is a
// window.
void WindowTest::program_answers_version_and_help_without_a_display() {
  QProcessEnvironment no_display = QProcessEnvironment::systemEnvironment();
  // QT_QPA_PLATFORM has to go as well as the two display variables: the tests themselves run on
  // the offscreen platform, and a program that took that over would start without a display in any
  // case.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    no_display.remove(QString::fromLatin1(name));
  }
  const QString program = QStringLiteral(KESTRUNE_BINARY_DIR "/src/app/kestrune");
  for (const char* option : {"--version", "--help"}) {
    QProcess kestrune;
    kestrune.setProcessEnvironment(no_display);
    kestrune.start(program, {QString::fromLatin1(option)});
    // waitForFinished() returns false when the time is over, so a program that hangs while waiting
    // for a display fails the test instead of blocking it.
    QVERIFY(kestrune.waitForFinished(20000));
    QCOMPARE(kestrune.exitStatus(), QProcess::NormalExit);
    QCOMPARE(kestrune.exitCode(), 0);
    const QString out = QString::fromUtf8(kestrune.readAllStandardOutput());
    // The version must match to the letter, since scripts may read it; of the help only the
    // beginning is fixed, so its text can grow.
    if (std::string(option) == "--version") {
      QCOMPARE(out, QStringLiteral("kestrune 2.21\n"));
    } else {
      QVERIFY2(out.startsWith(QStringLiteral("Usage: kestrune")), qPrintable(out));
    }
  }
}

void WindowTest::opens_centred_and_resizes_down_to_its_layout_minimum() {
  WindowHome home;
  auto w = home.open();
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  const QRect screen = w->screen()->availableGeometry();
  // Measured on the frame, so the title bar counts too. Two pixels either way are allowed, as
  // halving an odd width or height does not come out even.
  const QPoint off = w->frameGeometry().center() - screen.center();
  QVERIFY2(std::abs(off.x()) <= 2 && std::abs(off.y()) <= 2,
           qPrintable(QStringLiteral("%1,%2 from the centre").arg(off.x()).arg(off.y())));

  // Resizable: larger on request, and never below what the layout needs.
  const QSize minimum = w->minimumSizeHint();
  QVERIFY(minimum.isValid());
  // A size above the minimum must be taken exactly as asked. The request for 100 by 100 afterwards
  // must end at the layout's minimum, so that no control can be squeezed out of sight.
  w->resize(minimum.width() + 150, minimum.height() + 100);
  QCoreApplication::processEvents();
  QCOMPARE(w->size(), QSize(minimum.width() + 150, minimum.height() + 100));
  w->resize(100, 100);
  QCoreApplication::processEvents();
  QVERIFY(w->width() >= minimum.width());
  QVERIFY(w->height() >= minimum.height());
}

// Start is disabled during a run, and Qt moves the focus away from a control that is disabled. The
// window has to give it back afterwards, and the test tells by the application's focus widget.
void WindowTest::focus_returns_to_start_after_a_run() {
  WindowHome home;
  const std::string dest = home.dir / "out";
  make_dirs(dest);
  write_file(home.dir / "song.mp3", with_id3v1("Kestrel Band", "1999"));
  auto w = home.open();
  w->show();
  // focusWidget() gives a control only while one of the program's windows is active, so the window
  // is activated and waited for first.
  QApplication::setActiveWindow(w.get());
  QVERIFY(QTest::qWaitForWindowActive(w.get()));
  home.script->folders = {dest};
  click(control<QPushButton>(*w, "Button1"));
  home.script->files = {std::vector<std::string>{home.dir / "song.mp3"}};
  click(control<QPushButton>(*w, "Button4"));

  auto* start = control<QPushButton>(*w, "Button2");
  start->setFocus();
  QTest::keyClick(start, Qt::Key_Space);  // starts the run, as a user would with the keyboard
  QCOMPARE(w->file_list().status(0), std::string("Tag OK"));
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(start));
  // A second Space starts another run; it must not reach Close and end the program.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  QVERIFY(w->isVisible());
  QCOMPARE(w->file_list().rowCount(), 1);
}

// The script notes the folder at which every picker opens, cancelled ones included. The two
// buttons must remember their folders apart from each other.
void WindowTest::destination_picker_opens_at_the_destination_and_add_dir_at_its_last_folder() {
  WindowHome home;
  const std::string music = home.dir / "music";
  const std::string dest = home.dir / "sorted";
  make_dirs(music);
  make_dirs(dest);
  write_file(home.settings_file, "[Settings]\nDest_Path=" + dest + "/\n");
  auto w = home.open();
  // The answers are in the order of the four clicks: a folder to add, a new destination, a cancel,
  // and a folder to add again.
  home.script->folders = {music, std::string(home.dir / "elsewhere"), std::nullopt, music};
  click(control<QPushButton>(*w, "Button6"));  // Add dir: no folder of its own yet
  click(control<QPushButton>(*w, "Button1"));  // the destination, from the settings
  click(control<QPushButton>(*w, "Button1"));  // cancelled after a new destination
  click(control<QPushButton>(*w, "Button6"));  // Add dir again: its own last folder
  // Add dir starts without a folder although a destination is set, and the second time at the
  // folder it added, not at the destination chosen in between. The third picker opens at the new
  // destination, with the separator the window put behind it.
  const std::vector<std::string> starts = {"", dest + "/", home.dir / "elsewhere/", music};
  QCOMPARE(strings(home.script->folder_starts), strings(starts));
  QCOMPARE(home.script->unexpected, 0);
}

// Each row has the stored keys, the language that must come out of them, and the index that must
// be written at close. The positions follow from the shipped files: English 0, Deutsch 1, Español
// 2, Français 3.
void WindowTest::language_name_wins_over_a_shifted_index_data() {
  QTest::addColumn<QString>("stored");    // the settings file's language keys
  QTest::addColumn<QString>("language");  // chosen at start
  QTest::addColumn<int>("written_index");
  // Written when only Deutsch and Français were shipped: Français was 2, now
  // Español takes that place.
  QTest::newRow("name wins") << "LangIndex=2\nLangName=Français\n"
                             << "Français" << 3;
  QTest::newRow("no name: the index decides") << "LangIndex=2\n"
                                              << "Español" << 2;
  QTest::newRow("a name not listed: the index") << "LangIndex=1\nLangName=Klingon\n"
                                                << "Deutsch" << 1;
  // The index 4 contradicts the name here, and the name must win for English too, the entry that
  // is listed even without a file.
  QTest::newRow("English by name") << "LangIndex=4\nLangName=English\n"
                                   << "English" << 0;
}

void WindowTest::language_name_wins_over_a_shifted_index() {
  QFETCH(QString, stored);
  QFETCH(QString, language);
  QFETCH(int, written_index);
  WindowHome home;
  for (const QString& file : shipped_language_files()) {
    home.add_shipped_language(file.toStdString());
  }
  write_file(home.settings_file, "[Settings]\n" + stored.toStdString());
  auto w = home.open();
  QCOMPARE(control<QComboBox>(*w, "cbx_lang")->currentText(), language);
  // The expected caption is read from the language file itself, so the test does not depend on the
  // wording of any translation.
  const LanguageTexts expected = LoadLanguage(home.lang_folder, language.toStdString());
  QCOMPARE(control<QPushButton>(*w, "Button2")->text(),
           QString::fromStdString(expected[LangKey::StartWork]));
  w->close();
  // LangIndex, the position of the chosen entry, and the name.
  const IniFile ini(home.settings_file);
  // In the first row the stored index was 2 and must now be 3, the present position of Français.
  // So the two keys agree again after one start and close.
  QCOMPARE(ini.read_integer("Settings", "LangIndex"), std::optional<std::int32_t>(written_index));
  QCOMPARE(ini.read_string("Settings", "LangName"), language.toStdString());
}

// Two copies of one rip (the same target) and a copy re-tagged by kid3-cli,
// among other files: with the box ticked, the preview marks every copy after
// the first by that first file's folder and name (in full in the tooltip),
// the summary counts them, and the filter keeps them in view. Removing the
// first file makes the next copy the first.
void WindowTest::duplicates_in_the_list_are_marked_and_shown_among_the_rows_that_need_attention() {
  WindowHome home;
  home.add_shipped_language("English.lng");
  home.add_shipped_language("Deutsch.lng");
  const std::string in = home.dir / "in", dest = home.dir / "out";
  make_dirs(in + "/a");
  make_dirs(in + "/b");
  make_dirs(dest);
  // The fixtures give two files with the same bytes, one with other tags and one of another
  // recording. The clash of targets and the sameness of the sound can be seen apart this way:
  // b/song.mp3 has both, b/retag.mp3 only the second.
  const std::string song = read_file(audio_pair_file("mp3_cbr.mp3"));
  write_file(in + "/a/song.mp3", song);
  write_file(in + "/b/song.mp3", song);
  write_file(in + "/b/retag.mp3", read_file(audio_pair_file("mp3_kid3.mp3")));
  write_file(in + "/c.ogg", read_file(audio_pair_file("ogg_vorbis.ogg")));
  auto w = home.open();
  w->show();
  auto* find = control<QCheckBox>(*w, "chk_finddups");
  QCOMPARE(find->text(), QStringLiteral("Look for duplicates in the list"));
  home.script->folders = {dest};
  click(control<QPushButton>(*w, "Button1"));
  home.script->files = {std::vector<std::string>{in + "/a/song.mp3", in + "/b/song.mp3",
                                                 in + "/b/retag.mp3", in + "/c.ogg"}};
  click(control<QPushButton>(*w, "Button4"));
  auto* view = control<QTreeView>(*w, "ListView1");

  click(control<QPushButton>(*w, "btn_preview"));  // the box clear: every row shown
  // Without the box, retag.mp3 has nothing in its result but its target's fallback folder. This is
  // what the text after ticking the box is compared with.
  QCOMPARE(column(view, FileListModel::kResultColumn)[2],
           QStringLiteral("To copy · Fallback folder: -no year-"));

  find->click();
  QVERIFY(w->settings().FindDuplicates);
  click(control<QPushButton>(*w, "btn_preview"));
  // The first file is not marked as a duplicate itself; the later ones point to it. Where a row
  // has both findings, the clash comes first and the recording after it.
  QCOMPARE(column(view, FileListModel::kResultColumn),
           QStringList({"Placed first; 1 other clashes with it (b/song.mp3)",
                        "Clash: same target as a/song.mp3 (this row is not placed) · Same "
                        "recording as a/song.mp3",
                        "Same recording as a/song.mp3", "To copy · Fallback folder: -no year-"}));
  const QString tip = view->model()->index(2, 0).data(Qt::ToolTipRole).toString();
  QVERIFY2(tip.contains("Same recording as " + QString::fromStdString(in + "/a/song.mp3")),
           qPrintable(tip));
  // Two, not three: the first of the copies is the one that counts as the recording, and the two
  // after it are the repeats.
  QVERIFY2(control<QLabel>(*w, "lbl_summary")
               ->text()
               .endsWith(". Same recording as an earlier file in the list: 2."),
           qPrintable(control<QLabel>(*w, "lbl_summary")->text()));
  control<QCheckBox>(*w, "chk_attention")->click();
  // c.ogg is left out, as a fallback folder alone is no reason for attention. The first song stays
  // because another row clashes with it.
  QCOMPARE(column(view, FileListModel::kNameColumn),
           QStringList({"song.mp3", "song.mp3", "retag.mp3"}));
  auto* lang = control<QComboBox>(*w, "cbx_lang");
  choose(lang, lang->findText("Deutsch"));
  QCOMPARE(column(view, FileListModel::kResultColumn)[2],
           QStringLiteral("Dieselbe Aufnahme wie a/song.mp3"));
  choose(lang, 0);
  control<QCheckBox>(*w, "chk_attention")->click();

  // Without a new preview, b/song.mp3 must lose both its clash and its mark, and retag.mp3 must
  // now point to it. The findings name other rows, so removing a row changes the texts of those
  // that are left.
  w->file_list().remove_rows({0});
  QCOMPARE(column(view, FileListModel::kResultColumn),
           QStringList({"To copy · Fallback folder: -no year-", "Same recording as b/song.mp3",
                        "To copy · Fallback folder: -no year-"}));
  QVERIFY(entries_below(dest).isEmpty());
  QCOMPARE(home.script->unexpected, 0);
}

// A move with "Move files already there into a folder": the box is there
// for a move only and asks for its folder; the preview says where each
// copy goes; the run moves the copies whose targets hold the same recording
// into the folder below their paths in the folder added, leaves the source
// of a different file where it is, and Undo last run brings all back.
void WindowTest::files_already_there_go_into_the_chosen_folder_and_undo_brings_them_back() {
  WindowHome home;
  const std::string in = home.dir / "in", dest = home.dir / "out", dups = home.dir / "dups";
  make_dirs(in + "/x/y");
  make_dirs(dups);
  // Reads a fixture by its name; used for the sources, for the files already there and for the
  // comparisons at the end.
  const auto fixture = [](const char* name) { return read_file(audio_pair_file(name)); };
  write_file(in + "/c.ogg", fixture("ogg_vorbis.ogg"));
  write_file(in + "/x/song.mp3", fixture("mp3_cbr.mp3"));
  write_file(in + "/x/y/retag.mp3", fixture("mp3_kid3.mp3"));
  make_dirs(dest + "/Marrow Lane/-no year-");
  make_dirs(dest + "/Tilde Park/-no year-");
  // The three targets are prepared for three outcomes: the same bytes for song.mp3, the same
  // recording with other tags for retag.mp3, and a file of another encoding for c.ogg, which has
  // to count as different.
  write_file(dest + "/Marrow Lane/-no year-/song.mp3", fixture("mp3_cbr.mp3"));
  write_file(dest + "/Marrow Lane/-no year-/retag.mp3", fixture("mp3_cbr.mp3"));
  write_file(dest + "/Tilde Park/-no year-/c.ogg", fixture("ogg_vorbis_reencoded.ogg"));
  // Sources and destination in one list, folders included, so a single comparison after the undo
  // covers both.
  const QStringList before = entries_below(home.dir / "in") + entries_below(dest);
  auto w = home.open();
  w->show();
  auto* aside = control<QCheckBox>(*w, "chk_movedups");
  QCOMPARE(aside->text(), QStringLiteral("Move files already there into a folder"));
  QVERIFY(!aside->isEnabled());  // copying: nothing is moved
  home.script->folders = {dest};
  click(control<QPushButton>(*w, "Button1"));
  control<QCheckBox>(*w, "chk_copy")->click();  // move
  QVERIFY(aside->isEnabled());
  // The box may not stay ticked without a folder to go with it, so a cancelled picker leaves the
  // box and its setting off.
  home.script->folders = {std::nullopt};  // the folder picker cancelled: the box stays clear
  aside->click();
  QVERIFY(!aside->isChecked());
  QVERIFY(!w->settings().MoveDuplicates);
  home.script->folders = {dups};
  aside->click();
  QVERIFY(aside->isChecked());
  QCOMPARE(w->settings().DuplicatesFolder, dups + "/");
  QCOMPARE(control<QLineEdit>(*w, "edt_dupdir")->text(), QString::fromStdString(dups + "/"));
  home.script->folders = {in};
  click(control<QPushButton>(*w, "Button6"));
  auto* view = control<QTreeView>(*w, "ListView1");
  // The order follows the depth: c.ogg lies in the folder itself, song.mp3 in x and retag.mp3 in
  // x/y. The row numbers used below rest on it.
  QCOMPARE(column(view, FileListModel::kNameColumn),
           QStringList({"c.ogg", "song.mp3", "retag.mp3"}));

  click(control<QPushButton>(*w, "btn_preview"));
  QCOMPARE(column(view, FileListModel::kResultColumn),
           QStringList({"Will not be placed: a different file of that name is already there",
                        "Goes into the duplicates folder: song.mp3 (already there, identical)",
                        "Goes into the duplicates folder: retag.mp3 (already there, same "
                        "recording with other tags)"}));
  // The path below the folder that was added, x/y/retag.mp3, is repeated in the duplicates folder.
  // Files of the same name from different folders thus do not meet there.
  QVERIFY(view->model()
              ->index(2, 0)
              .data(Qt::ToolTipRole)
              .toString()
              .contains(QString::fromStdString(dups + "/x/y/retag.mp3")));

  click(control<QPushButton>(*w, "Button2"));
  QCOMPARE(strings(list_tree(dups)), QStringList({"x/song.mp3", "x/y/retag.mp3"}));
  // The source of c.ogg has not been moved: the file at its target is a different one, so this may
  // be the only copy of that recording.
  QCOMPARE(read_file(in + "/c.ogg"), fixture("ogg_vorbis.ogg"));
  QCOMPARE(column(view, FileListModel::kResultColumn),
           QStringList({"Not placed: a different file of that name is already there",
                        "Moved into the duplicates folder: song.mp3 (already there, identical)",
                        "Moved into the duplicates folder: retag.mp3 (already there, same "
                        "recording with other tags)"}));
  // All three count as not placed, since their targets were taken. The next sentence divides them
  // by what was there, 1 and 1 and 1, and the last one counts the two that were moved aside.
  QCOMPARE(control<QLabel>(*w, "lbl_summary")->text(),
           QStringLiteral("Run: 0 placed, 3 not placed (name taken). Already there: 1 identical, "
                          "1 same recording with other tags, 1 different. Moved into the "
                          "duplicates folder: 2, stayed: 0."));

  home.script->answers = {true};
  click(control<QPushButton>(*w, "btn_undo"));
  const QString question = home.script->questions.back();
  // Two files, although none was placed at the destination: the journal has the moves into the
  // duplicates folder too, and undo takes them back like any other.
  QVERIFY2(question.startsWith("Undo the move of 2 files into " + QString::fromStdString(dest)) &&
               question.endsWith("? 2 files go back to their sources."),
           qPrintable(question));
  QCOMPARE(entries_below(home.dir / "in") + entries_below(dest), before);
  QVERIFY(list_tree(dups).empty());
  QCOMPARE(read_file(in + "/x/y/retag.mp3"), fixture("mp3_kid3.mp3"));

  QVERIFY(w->close());
  // The box was ticked during the session, and both the choice and its folder must be in the file,
  // the folder with its separator.
  QCOMPARE(IniFile(home.settings_file).read_string("Settings", "MoveDuplicates"), std::string("1"));
  QCOMPARE(IniFile(home.settings_file).read_string("Settings", "DuplicatesFolder"), dups + "/");
  QVERIFY(home.script->errors.empty());
  QCOMPARE(home.script->unexpected, 0);
}

void WindowTest::a_display_that_cannot_be_opened_ends_in_the_demo() {
  // DISPLAY names a display that is not there: Qt cannot connect.
  QProcessEnvironment unreachable = QProcessEnvironment::systemEnvironment();
  // Without these two removed, the program could take another way to a display, Wayland or the
  // offscreen platform of the tests, and would start after all.
  unreachable.remove(QStringLiteral("WAYLAND_DISPLAY"));
  unreachable.remove(QStringLiteral("QT_QPA_PLATFORM"));
  unreachable.insert(QStringLiteral("DISPLAY"), QStringLiteral(":199"));
  QProcess kestrune;
  kestrune.setProcessEnvironment(unreachable);
  kestrune.start(QStringLiteral(KESTRUNE_BINARY_DIR "/src/app/kestrune"), {});
  QVERIFY(kestrune.waitForFinished(20000));
  // NormalExit means that the program ended by itself. Qt aborts the process when it cannot load a
  // platform, so the program has to find out about the display before it hands over to Qt.
  QCOMPARE(kestrune.exitStatus(), QProcess::NormalExit);  // no abort inside Qt
  QCOMPARE(kestrune.exitCode(), 69);
  const QString err = QString::fromLocal8Bit(kestrune.readAllStandardError());
  QVERIFY2(err.startsWith(QStringLiteral("kestrune: no display can be opened")), qPrintable(err));
  // One line break means one line in all: the program's own message and nothing from Qt beside it.
  QCOMPARE(err.count('\n'), 1);

  // run.sh on the tree already built: the program's one line, then the demo.
  TempDir tmp;
  unreachable.insert(QStringLiteral("KESTRUNE_BUILD_DIR"), QStringLiteral(KESTRUNE_BINARY_DIR));
  // The script gets a temporary folder of the test's own, which is removed with tmp at the end.
  unreachable.insert(QStringLiteral("TMPDIR"), QString::fromStdString(tmp.path()));
  QProcess run;
  run.setProcessEnvironment(unreachable);
  run.start(QString::fromStdString(source_path("run.sh")), {});
  QVERIFY(run.waitForFinished(60000));
  const QString out = QString::fromUtf8(run.readAllStandardOutput());
  // The script must end with 0 although the program it tried first did not: the demo took its
  // place and went through.
  QCOMPARE(run.exitCode(), 0);
  QVERIFY2(out.startsWith(QStringLiteral("Running the command-line demo instead.")),
           qPrintable(out));
  QVERIFY2(out.contains(QStringLiteral("target existed: 0, failed: 0")), qPrintable(out));
}

// qExec() runs the slots and returns 0 when all passed, otherwise a number above 0, which the
// caller adds to those of the other test classes. A QApplication must exist by then, as widgets
// cannot be made without one.
int run_window_tests(int argc, char** argv) {
  WindowTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "window_test.moc"
