// A real Tfrm_main under the offscreen platform, as a new user meets it: no
// junk names, no run started by accident, rows that can be told apart, words
// that are never stale, and Qt's own dialogs in the chosen language.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <cerrno>
#include <cstring>

#include "app/file_list_model.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "sorting/journal.h"
#include "support/byte_builders.h"
#include "support/mount.h"
#include "window_driving.h"
#include "window_fixture.h"

using namespace kestrune;
using namespace kestrune::test;

namespace {

// A window shown and active, with its destination chosen and the files
// listed through the file dialog.
std::unique_ptr<Tfrm_main> open_with(WindowHome& home, const std::string& dest,
                                     const std::vector<std::string>& files) {
  // The caller owns the returned window. Callers declare their WindowHome first and the window
  // after it, so the window is destroyed before the home whose script and folders it uses.
  auto w = home.open();
  w->show();
  QApplication::setActiveWindow(w.get());
  // A window that fails to become active gives a warning and the test goes on, so a later focus or
  // shortcut check may be what fails. Look for this warning first when key presses seem to go
  // nowhere.
  if (!QTest::qWaitForWindowActive(w.get())) qWarning("the window did not become active");
  // The answer is queued before the click, because the click opens the folder dialog and takes its
  // answer from the script before it returns. The same order, answer first and click second, holds
  // throughout these tests.
  home.script->folders.push_back(dest);
  click(control<QPushButton>(*w, "Button1"));
  // Button1 picks the destination and Button4 adds files; elsewhere in these tests Button2 starts
  // a run, Button5 clears the list and Button6 adds a folder. With no files given, no answer is
  // queued and Button4 is left alone, so no leftover answer can reach a later dialog.
  if (!files.empty()) {
    home.script->files.push_back(files);
    click(control<QPushButton>(*w, "Button4"));
  }
  return w;
}

QString summary_of(Tfrm_main& w) { return control<QLabel>(w, "lbl_summary")->text(); }

// Reads the list's own model, so the row is a position in the list whatever the view's sorting or
// filter. Use column(view, ...) where the order or choice of the rows shown matters.
QString cell(Tfrm_main& w, int row, int column) {
  return w.file_list().data(w.file_list().index(row, column)).toString();
}

// The rows the view shows, by their source paths, in its order.
QStringList shown_sources(Tfrm_main& w) {
  auto* view = control<QTreeView>(w, "ListView1");
  QStringList out;
  for (int r = 0; r < view->model()->rowCount(); ++r) {
    // The view's model sits on top of the list and may sort or hide rows, so a row number of the
    // view has to be mapped back before it can index the list. After a sort, row 0 of the view may
    // be row 2 of the list.
    const QModelIndex row = w.list_filter().mapToSource(view->model()->index(r, 0));
    out << QString::fromStdString(w.file_list().path(static_cast<std::size_t>(row.row())));
  }
  return out;
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// for the slot with the same name without that ending. Each test that opens a window makes its own
// WindowHome, so no settings, files or scripted answers pass from one test to another.
class TrustTest : public QObject {
  Q_OBJECT

 private slots:
  void renaming_keeps_names_that_name_nothing_and_files_without_sound_need_attention();
  void preview_and_start_say_whether_files_are_copied_or_moved();
  void a_destination_that_cannot_be_written_is_found_once();
  void focus_stays_on_preview_return_presses_and_shortcuts_work();
  void menus_status_bar_and_a_tooltip_on_every_control_data();
  void menus_status_bar_and_a_tooltip_on_every_control();
  void place_and_columns_are_remembered_and_columns_stretch();
  void a_destination_chosen_during_a_run_takes_the_rows_after();
  void rows_are_told_apart_and_sorting_orders_the_view_only();
  void the_row_placed_first_has_its_own_mark_and_counts_take_plural_forms();
  void a_previews_findings_read_the_same_whenever_a_row_is_shown();
  void words_about_the_list_go_when_it_changes();
  void no_op_actions_and_unknown_placeholders_are_said();
  void qt_dialogs_speak_the_chosen_language();
  void a_placed_file_says_what_it_did_not_get_data();
  void a_placed_file_says_what_it_did_not_get();
};

// The steps build on one another: a copy preview with own names, then a preview with renaming and
// moving switched on, then the real run with those same settings. The five files are one with
// sound and no tag, three without sound, and one with a full tag.
void TrustTest::renaming_keeps_names_that_name_nothing_and_files_without_sound_need_attention() {
  WindowHome home;
  const std::string in = home.dir / "in", dest = home.dir / "out";
  make_dirs(in);
  make_dirs(dest);
  const std::string untagged = in + "/Unknown Artist - Unknown Title.MP3";
  write_file(untagged, silent_mpeg_frames());
  write_file(in + "/empty.mp3", "");
  write_file(in + "/words.mp3", "la la la, not a sound in it");
  // The ending decides which sign of sound is looked for: the .wma is reported for lacking an ASF
  // header, the .mp3 files for lacking an MPEG frame.
  write_file(in + "/noise.wma", "\x8f\x13\xa2\x7e\x01\xfe\x55\x42\x99\x10\x3c\xd0\x6b\x21");
  write_file(in + "/tagged.mp3", with_id3v1("Kestrel Band", "1999"));
  auto w = open_with(
      home, dest,
      {untagged, in + "/empty.mp3", in + "/words.mp3", in + "/noise.wma", in + "/tagged.mp3"});
  auto* view = control<QTreeView>(*w, "ListView1");
  auto* attention = control<QCheckBox>(*w, "chk_attention");

  // Files that are not audio are placed as specified, but the preview says so.
  click(control<QPushButton>(*w, "btn_preview"));
  // The view is unsorted here, so the texts come in the order the files were added. Rows 1 to 3 go
  // to the fallback folder as well, as the targets checked further down show, but for them the
  // warning takes the place of the fallback note.
  QCOMPARE(column(view, FileListModel::kResultColumn),
           QStringList({"To copy · Fallback folder: -no artist-",
                        "Warning: not audio: no MPEG frame", "Warning: not audio: no MPEG frame",
                        "Warning: not audio: no ASF header", "To copy"}));
  // The untagged file has sound and merely lands in a fallback folder, which alone does not count
  // as needing attention, so three rows remain and not four. The second click takes the filter off
  // again, since the later checks expect all five rows.
  attention->click();
  QCOMPARE(shown_sources(*w), QStringList({QString::fromStdString(in + "/empty.mp3"),
                                           QString::fromStdString(in + "/words.mp3"),
                                           QString::fromStdString(in + "/noise.wma")}));
  attention->click();

  // Renamed by "%n %a - %t", untagged files would all be "  - .mp3": they
  // keep their own names, and a move loses none of them.
  control<QCheckBox>(*w, "chk_filename")->click();
  // Copying is ticked when a new home first opens, so this click turns it off: the rows now read
  // "To move", and Button2 below really moves the sources.
  control<QCheckBox>(*w, "chk_copy")->click();
  click(control<QPushButton>(*w, "btn_preview"));
  const QString kept = "Warning: keeps its own name: no title to name it";
  // Not audio comes first: it is about the file itself.
  const QString no_frame = "Warning: not audio: no MPEG frame";
  QCOMPARE(column(view, FileListModel::kResultColumn),
           QStringList({kept, no_frame, no_frame, "Warning: not audio: no ASF header", "To move"}));
  // The tagged file shows the pattern at work: with no track number %n becomes 00, %a the album
  // and %t the title, giving "00 Album - Song.mp3". The first file keeps even its upper-case .MP3,
  // because a kept name is taken over unchanged.
  QCOMPARE(column(view, FileListModel::kTargetColumn),
           QStringList({"-no artist-/Unknown Artist - Unknown Title.MP3", "-no artist-/empty.mp3",
                        "-no artist-/words.mp3", "-no artist-/noise.wma",
                        "Kestrel Band/1999/00 Album - Song.mp3"}));
  // In the preview the result cell has room for one warning and shows the one about the sound, so
  // the tooltip is where both must be found. Row 1 is empty.mp3, which has no sound and no title
  // either.
  const QString tip = view->model()->index(1, 0).data(Qt::ToolTipRole).toString();
  QVERIFY2(tip.contains(kept) && tip.contains("Warning: not audio: no MPEG frame"),
           qPrintable(tip));

  click(control<QPushButton>(*w, "Button2"));
  // The tree comes in name order, so noise.wma stands before words.mp3 here although it was added
  // after it. Five files in the tree mean that no two untagged ones fell onto the same target and
  // replaced each other.
  QCOMPARE(strings(list_tree(dest)),
           QStringList({"-no artist-/Unknown Artist - Unknown Title.MP3", "-no artist-/empty.mp3",
                        "-no artist-/noise.wma", "-no artist-/words.mp3",
                        "Kestrel Band/1999/00 Album - Song.mp3"}));
  QCOMPARE(read_file(dest + "/-no artist-/Unknown Artist - Unknown Title.MP3"),
           silent_mpeg_frames());
  // The run's outcome says it too, and the rows need attention.
  QCOMPARE(column(view, FileListModel::kResultColumn),
           QStringList({"Placed · " + kept, "Placed · " + no_frame + " · " + kept,
                        "Placed · " + no_frame + " · " + kept,
                        "Placed · Warning: not audio: no ASF header · " + kept, "Placed"}));
  // The count is of rows, not of warnings: rows 0 to 3 make 4, though three of them carry two
  // warnings each.
  QCOMPARE(summary_of(*w), QStringLiteral("Run: 5 placed. 4 warnings."));
  attention->click();
  // Four rows now, against three after the first preview: the untagged file has joined them,
  // because keeping its own name under renaming is a warning while the fallback folder was not.
  QCOMPARE(view->model()->rowCount(), 4);
  QVERIFY(home.script->errors.empty());
}

void TrustTest::preview_and_start_say_whether_files_are_copied_or_moved() {
  WindowHome home;
  const std::string dest = home.dir / "out";
  make_dirs(dest);
  write_file(home.dir / "a.mp3", with_id3v1("Kestrel Band", "1999"));
  write_file(home.dir / "b.mp3", with_id3v1("Lanterns", "2003"));
  auto w = open_with(home, dest, {home.dir / "a.mp3", home.dir / "b.mp3"});
  auto* start = control<QPushButton>(*w, "Button2");
  auto* view = control<QTreeView>(*w, "ListView1");
  // The window opens in copy mode, so the tooltip of Start speaks of copying before anything has
  // been clicked.
  QCOMPARE(
      start->toolTip(),
      QStringLiteral("Copy the listed files into the destination; the sources stay (Ctrl+Return)"));
  click(control<QPushButton>(*w, "btn_preview"));
  QCOMPARE(column(view, FileListModel::kResultColumn), QStringList({"To copy", "To copy"}));
  QCOMPARE(summary_of(*w), QStringLiteral("Preview: 2 to copy."));

  control<QCheckBox>(*w, "chk_copy")->click();
  // Checked before the next preview: the tooltip follows the box at once, while the row texts and
  // the summary are compared after a new preview has worked them out.
  QCOMPARE(
      start->toolTip(),
      QStringLiteral("Move the listed files into the destination; the sources go (Ctrl+Return)"));
  click(control<QPushButton>(*w, "btn_preview"));
  QCOMPARE(column(view, FileListModel::kResultColumn), QStringList({"To move", "To move"}));
  QCOMPARE(summary_of(*w), QStringLiteral("Preview: 2 to move."));
  // Both previews together must leave the destination empty, in move mode as in copy mode.
  QVERIFY(list_tree(dest).empty());
}

void TrustTest::a_destination_that_cannot_be_written_is_found_once() {
  WindowHome home;
  const std::string dest = home.dir / "stick";
  make_dirs(dest);
  for (const char* n : {"a.mp3", "b.mp3"}) {
    write_file(home.dir / n, with_id3v1("Kestrel Band", "1999"));
  }
  // The folder has to exist before it can be mounted over, and the sources lie outside it so they
  // can still be written and read. Being declared after home and before the window, the mount is
  // destroyed between the two.
  Mount read_only = Mount::read_only(dest);
  // QSKIP leaves the test function here, so without the right to mount, none of the checks below
  // are made and the test is reported as skipped, not passed.
  if (!read_only.mounted()) QSKIP("a read-only bind mount needs root");
  auto w = open_with(home, dest, {home.dir / "a.mp3", home.dir / "b.mp3"});
  // The expected reason is taken from the system's own text for EROFS, so the comparisons do not
  // depend on how the C library words it.
  const QString why = QString::fromStdString(std::strerror(EROFS));

  // The preview looks once and says so, in every row and the summary.
  click(control<QPushButton>(*w, "btn_preview"));
  const QString row = "Cannot be placed: the destination cannot be written (" + why + ")";
  QCOMPARE(column(control<QTreeView>(*w, "ListView1"), FileListModel::kResultColumn),
           QStringList({row, row}));
  // The two blocked rows are not counted as to copy, hence 0 and 2, and the reason that both rows
  // carry stands once in the summary.
  QCOMPARE(summary_of(*w),
           "Preview: 0 to copy, 2 cannot be placed. The destination cannot be "
           "written (" +
               why + "): nothing can be placed there.");

  // Start refuses with one message; nothing is tried, no journal is begun.
  click(control<QPushButton>(*w, "Button2"));
  // One error in all, counted after the preview and the start together: the preview put its
  // finding in the rows and the summary and opened no message of its own.
  QCOMPARE(home.script->errors.size(), std::size_t{1});
  QCOMPARE(home.script->errors[0], "The files cannot be sorted: The destination " +
                                       QString::fromStdString(dest) + "/ cannot be written (" +
                                       why + ").");
  QCOMPARE(w->file_list().status(0), std::string("Tag OK"));  // from the preview, not a run
  QCOMPARE(cell(*w, 0, FileListModel::kResultColumn), row);
  QVERIFY(list_runs(home.runs_folder).empty());
  // A refused start must leave the button usable, so that the user can pick another destination
  // and try again.
  QVERIFY(control<QPushButton>(*w, "Button2")->isEnabled());
}

void TrustTest::focus_stays_on_preview_return_presses_and_shortcuts_work() {
  WindowHome home;
  const std::string dest = home.dir / "out";
  make_dirs(dest);
  write_file(home.dir / "a.mp3", with_id3v1("Kestrel Band", "1999"));
  write_file(home.dir / "b.mp3", with_id3v1("Lanterns", "2003"));
  auto w = open_with(home, dest, {home.dir / "a.mp3"});
  auto* progress = control<QProgressBar>(*w, "ProgressBar1");
  // A preview or a run moves the progress bar, so its value changes are the sign that one took
  // place. The spy is attached after the file was added, so it starts out empty.
  QSignalSpy walks(progress, &QProgressBar::valueChanged);
  const auto walked = [&] {
    // The answer is taken before the signals are cleared. Without the clearing, the signals of the
    // first preview would satisfy each later check even if the key had done nothing.
    const bool any = !walks.isEmpty();
    walks.clear();
    return any;
  };

  // Space on Preview previews; the focus stays there, so a second Space
  // previews again and never starts a real run.
  auto* preview = control<QPushButton>(*w, "btn_preview");
  preview->setFocus();
  QTest::keyClick(preview, Qt::Key_Space);
  QVERIFY(walked());
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(preview));
  // The key goes to whatever holds the focus now, as a user's would. Had the focus moved on to
  // Start, this Space would begin a run, and the check for an empty destination below would catch
  // it.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  QVERIFY(walked());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // Return presses it too
  QVERIFY(walked());
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(preview));
  QVERIFY(list_tree(dest).empty());

  // The shortcuts, wherever the focus is in the window.
  QWidget* window = w.get();
  // The key is sent to the window itself and not to a button, so it works as a shortcut here and
  // not as a press of a focused control.
  QTest::keyClick(window, Qt::Key_F5);
  QVERIFY(walked());
  QVERIFY(list_tree(dest).empty());
  home.script->files = {std::vector<std::string>{home.dir / "b.mp3"}};
  QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
  QCOMPARE(w->file_list().size(), std::size_t{2});
  // An empty optional stands for a folder dialog that the user cancels. The dialog was still
  // opened, so it is counted: one start from open_with choosing the destination and one from this
  // shortcut make 2.
  home.script->folders = {std::nullopt};
  QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  QCOMPARE(home.script->folder_starts.size(), std::size_t{2});  // the destination's, then Add dir's

  // Esc stops a run after its current file (asked while its first file's
  // events are processed); Ctrl+Return starts one.
  QTimer::singleShot(0, w.get(), [&] { QTest::keyClick(window, Qt::Key_Escape); });
  // The run is over when this call returns, so the Esc had to be queued before it; the timer fires
  // once the run lets events through. The file in hand is finished, which leaves a.mp3 placed and
  // b.mp3 not processed.
  QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
  QCOMPARE(strings(list_tree(dest)), QStringList({"Kestrel Band/1999/a.mp3"}));
  QCOMPARE(cell(*w, 1, FileListModel::kResultColumn), QStringLiteral("Not processed (stopped)"));

  // The answer is no, so the copy stays. The question speaks of 1 file and not 2, because the
  // stopped run placed just one.
  home.script->answers = {false};
  QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(home.script->questions.size(), std::size_t{1});
  QVERIFY(home.script->questions[0].startsWith("Undo the copy of 1 file into "));

  auto* view = control<FileListView>(*w, "ListView1");
  // Delete belongs to the list and not to the window as a whole, so the view needs the focus and a
  // selected row before the key is sent.
  view->setFocus();
  view->selectionModel()->select(view->model()->index(0, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  QTest::keyClick(view, Qt::Key_Delete);
  QCOMPARE(w->file_list().size(), std::size_t{1});

  // The tooltips and the menus show them.
  QCOMPARE(control<QPushButton>(*w, "Button4")->toolTip(),
           QStringLiteral("Add music files to the list (Ctrl+O)"));
  QCOMPARE(control<QPushButton>(*w, "Button6")->toolTip(),
           QStringLiteral("Add every music file of a folder and its subfolders to the list "
                          "(Ctrl+Shift+O)"));
  QVERIFY(control<QPushButton>(*w, "btn_preview")->toolTip().endsWith("(F5)"));
  QVERIFY(control<QPushButton>(*w, "btn_stop")->toolTip().endsWith("(Esc)"));
  QVERIFY(control<QPushButton>(*w, "btn_undo")->toolTip().endsWith("(Ctrl+Z)"));
  QVERIFY(control<QPushButton>(*w, "Button3")->toolTip().endsWith("(Ctrl+Q)"));
  QVERIFY(view->toolTip().endsWith("(Del)"));
  QCOMPARE(view->remove_action()->shortcut(), QKeySequence(QKeySequence::Delete));

  // Quitting hides the window but does not destroy it, since the test still owns it; that is why
  // it can be asked whether it is visible. The settings file must have been written by then.
  QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
  QVERIFY(!w->isVisible());
  QVERIFY(exists(home.settings_file));
  QCOMPARE(home.script->unexpected, 0);
}

void TrustTest::menus_status_bar_and_a_tooltip_on_every_control_data() {
  QTest::addColumn<QString>("language");
  QTest::addColumn<QStringList>("menus");
  // The key names are translated along with the texts, so the same shortcut reads Ctrl+O in
  // English and Strg+O in German.
  QTest::addColumn<QString>("key");  // as the tooltip of Add files names it
  QTest::newRow("English") << "English" << QStringList({"&File", "&Run", "&Help"}) << "(Ctrl+O)";
  QTest::newRow("Deutsch") << "Deutsch" << QStringList({"&Datei", "&Ausführen", "&Hilfe"})
                           << "(Strg+O)";
}

void TrustTest::menus_status_bar_and_a_tooltip_on_every_control() {
  QFETCH(QString, language);
  QFETCH(QStringList, menus);
  QFETCH(QString, key);
  WindowHome home;
  // The language file is put in place before the window opens, so that the language box can list
  // it. For a name not in the box, findText gives -1 and nothing useful would be chosen.
  home.add_shipped_language("Deutsch.lng");
  auto w = home.open();
  auto* lang = control<QComboBox>(*w, "cbx_lang");
  choose(lang, lang->findText(language));
  // The expected button and tooltip texts are read from the same language folder that the window
  // uses, while the menu titles are written out in the data rows. A changed translation of a
  // tooltip therefore needs no change here, but one of a menu title does.
  const LanguageTexts texts = LoadLanguage(home.lang_folder, language.toStdString());

  // File, Run and Help, holding the actions of the buttons.
  QStringList titles;
  for (QAction* a : w->menuBar()->actions()) titles << a->text();
  QCOMPARE(titles, menus);
  // Actions are compared by object name, which stays the same in both languages, and in menu
  // order. Separators are skipped, so they may be moved without touching the expected lists.
  const auto items = [&](const char* menu) {
    QStringList names;
    for (QAction* a : w->menuBar()->findChild<QMenu*>(menu)->actions()) {
      if (!a->isSeparator()) names << a->objectName();
    }
    return names;
  };
  QCOMPARE(items("mnu_file"), QStringList({"act_addfiles", "act_adddir", "act_clear", "act_quit"}));
  QCOMPARE(items("mnu_run"), QStringList({"act_preview", "act_start", "act_stop", "act_undo"}));
  QCOMPARE(items("mnu_help"), QStringList({"act_about"}));
  QCOMPARE(w->findChild<QAction*>("act_start")->text(),
           QString::fromStdString(texts[LangKey::StartWork]));
  w->findChild<QAction*>("act_about")->trigger();
  QCOMPARE(home.script->infos.size(), std::size_t{1});
  QVERIFY2(home.script->infos[0].startsWith("Kestrune 2.21 "), qPrintable(home.script->infos[0]));
  QVERIFY(w->findChild<QStatusBar*>("stb_main"));

  // Every control says what it does, in the language chosen.
  QStringList without;
  QList<QWidget*> controls;
  for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
    // Not the tab bar's and the menu bar's own scroll buttons.
    if (!qobject_cast<QTabBar*>(b->parentWidget()) && !qobject_cast<QMenuBar*>(b->parentWidget())) {
      controls << b;
    }
  }
  for (QComboBox* c : w->findChildren<QComboBox*>()) controls << c;
  for (QLineEdit* e : w->findChildren<QLineEdit*>()) controls << e;
  controls << control(*w, "ListView1");
  for (QWidget* c : controls) {
    // The names are gathered before the check, so one failure lists all the controls without a
    // tooltip and not just the first.
    if (c->toolTip().isEmpty()) without << c->objectName();
  }
  QVERIFY2(without.isEmpty(), qPrintable(without.join(", ")));
  QCOMPARE(control(*w, "chk_copy")->toolTip(), QString::fromStdString(texts[LangKey::TipCopy]));
  QCOMPARE(control(*w, "Button4")->toolTip(),
           QString::fromStdString(texts[LangKey::TipAddFiles]) + ' ' + key);

  // The destination box cannot be typed into, and looks it.
  const QPalette dest = control<QLineEdit>(*w, "edt_dest")->palette();
  // Base is the colour a field is filled with and Window that of the surface around it; when both
  // are equal the box looks like part of the window. The format field, which can be typed into,
  // must differ from it.
  QCOMPARE(dest.color(QPalette::Base), dest.color(QPalette::Window));
  QVERIFY(control<QLineEdit>(*w, "edt_format")->palette().color(QPalette::Base) !=
          dest.color(QPalette::Base));
}

void TrustTest::place_and_columns_are_remembered_and_columns_stretch() {
  WindowHome home;
  auto w = home.open();
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  auto* view = control<FileListView>(*w, "ListView1");
  // The columns must fill the view exactly: an empty strip at the right fails the equality just as
  // columns that are too wide do. The scroll bar is checked as well, because it would appear as
  // soon as they overflowed.
  const auto fits = [&] {
    int total = 0;
    for (const int width : view->column_widths()) total += width;
    return total == view->viewport()->width() && !view->horizontalScrollBar()->isVisible();
  };
  QVERIFY(fits());
  w->setGeometry(30, 40, 1000, 720);
  // The new size reaches the view and its columns through events, so these have to be processed
  // before the widths are read. The same goes for each resize below.
  QCoreApplication::processEvents();
  QVERIFY(fits());
  // The user widens the name column; the last one gives the room.
  const int name = view->header()->sectionSize(FileListModel::kNameColumn) + 60;
  view->header()->resizeSection(FileListModel::kNameColumn, name);
  QCoreApplication::processEvents();
  QVERIFY(fits());
  // Measured after the user's change, at a window width of 1000, as the base that the growth below
  // is worked out from.
  const int viewport = view->viewport()->width();

  // Wider: every column takes its share, the name column's grown by the user's.
  w->resize(1300, 720);
  QCoreApplication::processEvents();
  const double grown = static_cast<double>(view->viewport()->width()) / viewport;
  // If the view went from 980 to 1280 pixels, grown would be about 1.31, and a name column of 200
  // should come to about 261. This check makes sure the view really became wider; with a factor
  // near 1 the next one would prove nothing.
  QVERIFY(grown > 1.2);
  QVERIFY(std::abs(view->header()->sectionSize(FileListModel::kNameColumn) - name * grown) <= 2);
  QVERIFY(fits());
  w->resize(1000, 720);
  QCoreApplication::processEvents();
  // Back at the old width the column has its old size again, so widening and narrowing do not add
  // up to a drift. The two pixels allow for widths rounded to whole pixels.
  QVERIFY(std::abs(view->header()->sectionSize(FileListModel::kNameColumn) - name) <= 2);

  // Taken before the window is closed, since closing is what writes the settings that the next
  // window reads.
  const std::vector<int> widths = view->column_widths();
  QVERIFY(w->close());
  const IniFile ini(home.settings_file);
  // The four numbers are left, top, width and height. The place is still the 30,40 of the first
  // setGeometry, because the resizes after it changed the size alone.
  QCOMPARE(ini.read_string("Settings", "WindowGeometry"), std::string("30,40,1000,720"));

  // The next start opens there, with those columns.
  auto again = home.open();
  again->show();
  QVERIFY(QTest::qWaitForWindowExposed(again.get()));
  QCOMPARE(again->geometry(), QRect(30, 40, 1000, 720));
  const std::vector<int> restored = control<FileListView>(*again, "ListView1")->column_widths();
  QCOMPARE(restored.size(), widths.size());
  for (std::size_t c = 0; c < widths.size(); ++c) QVERIFY(std::abs(restored[c] - widths[c]) <= 2);
  // Closed before the setting is overwritten below, because closing a window writes its own
  // geometry and would otherwise put 30,40,1000,720 back over it.
  again->close();

  // A place no screen shows any more: centred, as at a first start.
  IniFile(home.settings_file).write_string("Settings", "WindowGeometry", "9000,9000,900,600");
  auto lost = home.open();
  // This window is not shown: its geometry is settled as it opens. The whole window has to lie on
  // the screen, and the centring is checked from left to right.
  const QRect screen = lost->screen()->availableGeometry();
  QVERIFY(screen.contains(lost->geometry()));
  QVERIFY(std::abs(lost->geometry().center().x() - screen.center().x()) <= 2);
}

void TrustTest::a_destination_chosen_during_a_run_takes_the_rows_after() {
  WindowHome home;
  const std::string dest = home.dir / "out", stick = home.dir / "stick";
  make_dirs(dest);
  make_dirs(stick);
  std::vector<std::string> files;
  for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
    files.push_back(home.dir / name);
    // All three have the same artist and year, so they share one folder below whichever
    // destination is in force and differ by file name alone.
    write_file(files.back(), with_id3v1("Kestrel Band", "2001"));
  }
  auto w = open_with(home, dest, files);
  control<QCheckBox>(*w, "chk_copy")->click();  // move
  // While the second file's events are processed, the user picks another folder.
  QTimer::singleShot(0, w.get(), [&] {
    // This timer is set from inside the first one, so it waits for the next round of events, which
    // comes with the second file. With a single timer the change would already fall in the first
    // file's round.
    QTimer::singleShot(0, w.get(), [&] {
      home.script->folders = {stick};
      click(control<QPushButton>(*w, "Button1"));
    });
  });
  // The click returns when the whole run is over, the change of folder included, so the trees can
  // be compared straight after it.
  click(control<QPushButton>(*w, "Button2"));

  QCOMPARE(strings(list_tree(dest)), QStringList({"Kestrel Band/2001/a.mp3"}));
  QCOMPARE(strings(list_tree(stick)),
           QStringList({"Kestrel Band/2001/b.mp3", "Kestrel Band/2001/c.mp3"}));
  // Each row says where it went: the target below its own destination, in full in the tooltip.
  for (int row = 0; row < 3; ++row) {
    const std::string went = (row == 0 ? dest : stick) + "/Kestrel Band/2001/" +
                             std::string(file_name_of(files[static_cast<std::size_t>(row)]));
    // The expected cell is the full path without its destination and the slash after it: for row
    // 0, dest + "/Kestrel Band/2001/a.mp3" leaves "Kestrel Band/2001/a.mp3". Cutting every row by
    // the destination now in force would be wrong for row 0, which went to the earlier one.
    QCOMPARE(cell(*w, row, FileListModel::kTargetColumn),
             QString::fromStdString(went.substr((row == 0 ? dest : stick).size() + 1)));
    QCOMPARE(cell(*w, row, FileListModel::kResultColumn), QStringLiteral("Placed"));
    QVERIFY(w->file_list()
                .data(w->file_list().index(row, 0), Qt::ToolTipRole)
                .toString()
                .contains(QString::fromStdString(went)));
  }
  // The box shows the folder with a slash at its end, though the dialog gave it without one. The
  // journal's targets below hold a single slash at that place.
  QCOMPARE(control<QLineEdit>(*w, "edt_dest")->text(), QString::fromStdString(stick + "/"));
  // The journal records every target as placed, and the undo finds them all.
  const Journal journal = read_journal(list_runs(home.runs_folder)[0].path);
  // One run that changed its destination half way is still one journal, with an entry for each of
  // the three files and the full target in each.
  QCOMPARE(journal.entries.size(), std::size_t{3});
  QCOMPARE(journal.entries[2].target, stick + "/Kestrel Band/2001/c.mp3");
  // The answer is yes this time. As the run was a move, undoing it has to bring all three sources
  // back to where they were, from both destinations.
  home.script->answers = {true};
  click(control<QPushButton>(*w, "btn_undo"));
  for (const auto& f : files) QVERIFY(exists(f));
  QVERIFY(list_tree(stick).empty());
  QCOMPARE(home.script->unexpected, 0);
}

void TrustTest::rows_are_told_apart_and_sorting_orders_the_view_only() {
  WindowHome home;
  const std::string in = home.dir / "in", dest = home.dir / "out";
  make_dirs(in + "/Album B");
  make_dirs(in + "/Album A");
  make_dirs(dest);
  const std::string b = in + "/Album B/01 - Song 1.mp3", a = in + "/Album A/01 - Song 1.mp3";
  const std::string two = in + "/track 2.mp3", ten = in + "/track 10.mp3";
  for (const auto& f : {b, a, two, ten}) {
    // The path put in front makes the bytes of each file different while the tag stays the same,
    // so the two songs named alike get the same target. It does not count as sound, since the run
    // below calls them the same recording.
    write_file(f, f.substr(in.size()) + with_id3v1("Kestrel Band", "1999"));
  }
  // Album B is added before Album A and track 10 before track 2, so the list's own order differs
  // from both sorted orders and each check can tell which one is in force.
  auto w = open_with(home, dest, {b, a, ten, two});
  auto* view = control<QTreeView>(*w, "ListView1");
  auto* header = view->header();

  // The folder stands beside the name; the other file of a clash is named
  // by its folder and name.
  QCOMPARE(header->visualIndex(FileListModel::kFolderColumn), 1);
  QCOMPARE(header->model()->headerData(FileListModel::kFolderColumn, Qt::Horizontal).toString(),
           QStringLiteral("Folder"));
  QCOMPARE(
      column(view, FileListModel::kFolderColumn),
      QStringList({QString::fromStdString(in + "/Album B"), QString::fromStdString(in + "/Album A"),
                   QString::fromStdString(in), QString::fromStdString(in)}));
  click(control<QPushButton>(*w, "btn_preview"));
  // Of two rows with one target the one listed first is placed, so Album B wins although Album A
  // sorts before it. The bare names are equal, and the folder in front is what tells them apart in
  // the text.
  QCOMPARE(cell(*w, 0, FileListModel::kResultColumn),
           QStringLiteral("Placed first; 1 other clashes with it (Album A/01 - Song 1.mp3)"));
  QCOMPARE(
      cell(*w, 1, FileListModel::kResultColumn),
      QStringLiteral("Clash: same target as Album B/01 - Song 1.mp3 (this row is not placed)"));

  // A click on a title sorts the view, numbers in their order; a second the other way.
  const auto click_title = [&](int section) {
    // The click has to go to the header's viewport, in its coordinates. The point lies five pixels
    // into the section and half way down the header.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
  };
  click_title(FileListModel::kNameColumn);
  // Compared as plain text, "track 10" would come before "track 2", since 1 sorts before 2; the
  // expected order shows that the digits are read as numbers.
  QCOMPARE(column(view, FileListModel::kNameColumn),
           QStringList({"01 - Song 1.mp3", "01 - Song 1.mp3", "track 2.mp3", "track 10.mp3"}));
  // Gives the braced lists below the type of a vector, which they do not have by themselves.
  const auto paths = [](const std::vector<std::string>& p) { return strings(p); };
  click_title(FileListModel::kFolderColumn);
  // The parent folder sorts before its subfolders. The two tracks share a folder and so keep the
  // list's order, 10 before 2, and not the one left by the sort by name before.
  QCOMPARE(shown_sources(*w), paths({ten, two, a, b}));
  click_title(FileListModel::kFolderColumn);
  // Just the first two rows are compared: they are in different folders, so their order is settled
  // by the sort, while the two tracks have equal folders.
  QCOMPARE(shown_sources(*w).mid(0, 2), paths({b, a}));
  click_title(FileListModel::kFolderColumn);  // a third click: the list's own order
  QCOMPARE(shown_sources(*w), paths({b, a, ten, two}));

  // The run follows the list, not the view: the first listed is placed.
  QCOMPARE(w->file_list().path(0), b);
  click(control<QPushButton>(*w, "Button2"));
  // The bytes tell which file was placed: those of b and a differ in the path written in front, so
  // a match with b shows that the first row of the list was the one copied. The source can still
  // be read because this run copies.
  QCOMPARE(read_file(dest + "/Kestrel Band/1999/01 - Song 1.mp3"), read_file(b));
  QCOMPARE(cell(*w, 1, FileListModel::kResultColumn),
           QStringLiteral("Not placed: already there, same recording with other tags (placed "
                          "from Album B/01 - Song 1.mp3 in this run)"));
}

void TrustTest::the_row_placed_first_has_its_own_mark_and_counts_take_plural_forms() {
  WindowHome home;
  home.add_shipped_language("Français.lng");
  home.add_shipped_language("Deutsch.lng");
  const std::string dest = home.dir / "out";
  make_dirs(dest + "/-no artist-");
  for (const char* cd : {"cd1", "cd2", "cd3"}) {
    make_dirs(home.dir / cd);
    // The three files have no tag and the same name, so all of them aim at -no artist-/intro.mp3.
    // The folder name at the end of each keeps their contents apart.
    write_file(home.dir / cd + "/intro.mp3", silent_mpeg_frames() + cd);
  }
  write_file(home.dir / "old.mp3", silent_mpeg_frames());
  // A file with the same name but other contents is already at the target of old.mp3, which gives
  // the "1 already there" and "1 different" of the summary.
  write_file(dest + "/-no artist-/old.mp3", "there before");
  write_file(home.dir / "fine.mp3", with_id3v1("Kestrel Band", "1999"));
  const std::vector<std::string> files = {home.dir / "cd1/intro.mp3", home.dir / "cd2/intro.mp3",
                                          home.dir / "cd3/intro.mp3", home.dir / "old.mp3",
                                          home.dir / "fine.mp3"};
  auto w = open_with(home, dest, files);
  auto* view = control<QTreeView>(*w, "ListView1");
  click(control<QPushButton>(*w, "btn_preview"));
  QCOMPARE(cell(*w, 0, FileListModel::kResultColumn),
           QStringLiteral("Placed first; 2 others clash with it (cd2/intro.mp3)"));
  // Its mark is its own: neither that of a row left out nor that of a fine one.
  const auto mark = [&](int row) {
    // The icon is drawn to an image of 16 pixels, so what is compared is what the user sees and
    // not whether two icons are the same object.
    return view->model()
        ->index(row, FileListModel::kResultColumn)
        .data(Qt::DecorationRole)
        .value<QIcon>()
        .pixmap(16)
        .toImage();
  };
  QCOMPARE(mark(1), mark(2));
  // Rows 1, 3 and 4 stand for the other cases: left out by a clash, already there, and fine. Row 2
  // has the same mark as row 1, as just checked.
  for (const int other : {1, 3, 4})
    QVERIFY2(mark(0) != mark(other), qPrintable(cell(*w, other, 3)));
  // Each file once: 2 copied (one of the three), 2 left out, 1 already there.
  QCOMPARE(summary_of(*w), QStringLiteral("Preview: 2 to copy, 2 left out by clashes, 1 already "
                                          "there. 4 in fallback folders. Already there: 1 "
                                          "different."));

  // The plural forms of each language: French takes the singular for 0 and 1.
  auto* lang = control<QComboBox>(*w, "cbx_lang");
  choose(lang, lang->findText("Français"));
  // The summary is worded anew from the preview already made, with no second click on Preview, and
  // its numbers stay the same.
  QCOMPARE(summary_of(*w), QStringLiteral("Aperçu : 2 à copier, 2 écartés par des conflits, 1 "
                                          "déjà présent. 4 dans des dossiers de repli. Déjà là : "
                                          "1 différent."));
  // Clearing the list and adding old.mp3 alone brings the counts down to 0 and 1, where the
  // singular forms are needed: "un dossier de repli" in place of "des dossiers de repli".
  click(control<QPushButton>(*w, "Button5"));
  home.script->files = {std::vector<std::string>{home.dir / "old.mp3"}};
  click(control<QPushButton>(*w, "Button4"));
  click(control<QPushButton>(*w, "btn_preview"));
  QCOMPARE(summary_of(*w),
           QStringLiteral("Aperçu : 0 à copier, 1 déjà présent. 1 dans un dossier de repli. "
                          "Déjà là : 1 différent."));
  choose(lang, lang->findText("Deutsch"));
  // Again the same preview in other words. Here the singular changes whole phrases, "in einem
  // Ersatzordner" and "1 andere Datei", so an ending added to a number would not do.
  QCOMPARE(summary_of(*w),
           QStringLiteral("Vorschau: 0 zu kopieren, 1 schon da. 1 in einem Ersatzordner. "
                          "Schon da: 1 andere Datei."));
}

void TrustTest::a_previews_findings_read_the_same_whenever_a_row_is_shown() {
  WindowHome home;
  home.add_shipped_language("Deutsch.lng");
  const std::string dest = home.dir / "out";
  make_dirs(dest + "/-no artist-");
  std::vector<std::string> files;
  for (const char* cd : {"cd1", "cd2", "cd3"}) {
    make_dirs(home.dir / cd);
    // The vector is filled in the order the files are added, so files[i] is row i of the list in
    // the checks below.
    files.push_back(home.dir / cd + "/intro.mp3");
    write_file(files.back(), silent_mpeg_frames() + cd);
  }
  files.push_back(home.dir / "old.mp3");
  write_file(files.back(), silent_mpeg_frames());
  write_file(dest + "/-no artist-/old.mp3", "there before");
  files.push_back(home.dir / "fine.mp3");
  write_file(files.back(), with_id3v1("Kestrel Band", "1999"));
  write_file(home.dir / "later.mp3", with_id3v1("Kestrel Band", "2000"));
  auto w = open_with(home, dest, files);
  auto* view = control<QTreeView>(*w, "ListView1");
  auto* attention = control<QCheckBox>(*w, "chk_attention");

  // Everything a row shows: its cells, its tooltip and its mark, through the
  // view's model (sorted or filtered) or the list's own.
  const auto shown = [](const QAbstractItemModel& m, int row) {
    // The result holds the cells at 0 to kColumnCount - 1, the tooltip at kColumnCount and the
    // mark last. The checks below rely on these places.
    QStringList out;
    for (int c = 0; c < FileListModel::kColumnCount; ++c) out << m.index(row, c).data().toString();
    out << m.index(row, 0).data(Qt::ToolTipRole).toString();
    // Each mark is one icon, kept for every row that has it.
    out << QString::number(m.index(row, FileListModel::kResultColumn)
                               .data(Qt::DecorationRole)
                               .value<QIcon>()
                               .cacheKey());
    return out;
  };
  const auto all_shown = [&] {
    std::vector<QStringList> out;
    // Goes through the list's own model, so neither a sort nor the filter changes the order or
    // number of the rows compared.
    for (int r = 0; r < w->file_list().rowCount(); ++r) out.push_back(shown(w->file_list(), r));
    return out;
  };
  click(control<QPushButton>(*w, "btn_preview"));
  const std::vector<QStringList> previewed = all_shown();
  QCOMPARE(previewed[0][FileListModel::kResultColumn],
           QStringLiteral("Placed first; 2 others clash with it (cd2/intro.mp3)"));
  QCOMPARE(previewed[2][FileListModel::kTargetColumn], QStringLiteral("-no artist-/intro.mp3"));
  QVERIFY(previewed[0].last() != previewed[4].last());  // placed first, not fine
  attention->click();
  const QStringList needing = shown_sources(*w);
  // The row placed first is among those needing attention, though it will be placed, because
  // others lost their place to it. The fine row is left out.
  QCOMPARE(needing, strings({files[0], files[1], files[2], files[3]}));
  attention->click();

  // In another language and back, sorted by the results (each row read
  // through the sorted view), a row added after the preview: the preview's
  // rows read as they did, the new row shows no findings.
  auto* lang = control<QComboBox>(*w, "cbx_lang");
  choose(lang, lang->findText("Deutsch"));
  // Makes sure the change of language reached the rows; otherwise finding them unchanged after the
  // way back would prove nothing.
  QVERIFY(all_shown() != previewed);
  choose(lang, lang->findText("English"));
  QVERIFY(all_shown() == previewed);
  view->sortByColumn(FileListModel::kResultColumn, Qt::DescendingOrder);
  for (int r = 0; r < view->model()->rowCount(); ++r) {
    // The sorted view shows the rows in another order, so each one is mapped to its place in the
    // list before it is compared with what was read there after the preview.
    const int listed = w->list_filter().mapToSource(view->model()->index(r, 0)).row();
    QCOMPARE(shown(*view->model(), r), previewed[static_cast<std::size_t>(listed)]);
  }
  // Column -1 means no sorting, which brings back the list's own order. The later selection of row
  // 0 in the view depends on it to hit the first file of the list.
  view->sortByColumn(-1, Qt::AscendingOrder);
  home.script->files = {std::vector<std::string>{home.dir / "later.mp3"}};
  click(control<QPushButton>(*w, "Button4"));
  std::vector<QStringList> now = all_shown();
  QCOMPARE(now.size(), previewed.size() + 1);
  QCOMPARE(now.back()[FileListModel::kTargetColumn], QString());
  QCOMPARE(now.back()[FileListModel::kResultColumn], QString());
  // The entry at kColumnCount is the tooltip. For a row that no preview has looked at it names the
  // source and nothing more, in keeping with its empty target and result cells.
  QCOMPARE(now.back()[FileListModel::kColumnCount],
           QString::fromStdString("Source: " + home.dir / "later.mp3"));
  // The new row is taken off so that both vectors have the same length and the old rows can be
  // compared as a whole.
  now.pop_back();
  QVERIFY(now == previewed);
  attention->click();
  // Without findings the added row does not need attention either, so the filter shows the same
  // four rows as before it was added.
  QCOMPARE(shown_sources(*w), needing);
  attention->click();

  // Without the first row the plan is worked out again: the next of the
  // clash is placed first, the others still read as clashing with it.
  view->selectionModel()->select(view->model()->index(0, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Delete);
  // No new preview is asked for. The rows have moved up by one: cd2, cd3, old.mp3, fine.mp3 and
  // later.mp3, so now[2] is compared with previewed[3] and now[3] with previewed[4].
  now = all_shown();
  QCOMPARE(now[0][FileListModel::kResultColumn],
           QStringLiteral("Placed first; 1 other clashes with it (cd3/intro.mp3)"));
  QCOMPARE(now[2], previewed[3]);
  QCOMPARE(now[3], previewed[4]);
}

void TrustTest::words_about_the_list_go_when_it_changes() {
  WindowHome home;
  const std::string dest = home.dir / "out";
  make_dirs(dest);
  for (const char* n : {"a.mp3", "b.mp3"}) write_file(home.dir / n, silent_mpeg_frames() + n);
  auto w = open_with(home, dest, {home.dir / "a.mp3", home.dir / "b.mp3"});
  auto* summary = control<QLabel>(*w, "lbl_summary");
  auto* preview = control<QPushButton>(*w, "btn_preview");
  // Checks that there is a summary before the change and none after it, so that a preview which
  // said nothing cannot pass. A failed check inside a lambda leaves just the lambda: the test is
  // marked as failed and still goes on to the next change.
  const auto preview_then = [&](const std::function<void()>& change) {
    click(preview);
    QVERIFY(!summary->text().isEmpty());
    change();
    QCOMPARE(summary->text(), QString());
  };
  preview_then([&] {
    // The same file is added a second time, and the list takes it as a row of its own. It then
    // holds a, b and a again, which is why the next change can remove row 2.
    home.script->files = {std::vector<std::string>{home.dir / "a.mp3"}};
    click(control<QPushButton>(*w, "Button4"));
  });
  preview_then([&] {
    auto* view = control<FileListView>(*w, "ListView1");
    view->selectionModel()->select(view->model()->index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->remove_action()->trigger();
  });
  preview_then([&] { click(control<QPushButton>(*w, "Button5")); });
  // A preview of the list as it is now speaks again.
  home.script->files = {std::vector<std::string>{home.dir / "a.mp3"}};
  click(control<QPushButton>(*w, "Button4"));
  click(preview);
  // After the clearing just one file is listed, and the summary speaks of that file alone. Having
  // no tag, it goes to the fallback folder.
  QCOMPARE(summary->text(), QStringLiteral("Preview: 1 to copy. 1 in a fallback folder."));
}

void TrustTest::no_op_actions_and_unknown_placeholders_are_said() {
  WindowHome home;
  const std::string empty = home.dir / "no music", dest = home.dir / "out";
  // The folder is not empty: it holds a subfolder and a text file, so the message must come from
  // finding no music and not from finding nothing at all.
  make_dirs(empty + "/sub");
  make_dirs(dest);
  write_file(empty + "/notes.txt", "not music");
  auto w = home.open();
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  auto* view = control<FileListView>(*w, "ListView1");
  QStatusBar* status = w->statusBar();

  // An empty list says how to fill it.
  const auto painted = [&] {
    // Pending paint events are dealt with first. Then any pixel unlike the one in the top left
    // corner means that something is drawn on the plain background, whatever the wording or font
    // of the hint.
    QCoreApplication::processEvents();
    const QImage image = view->viewport()->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y) != image.pixel(0, 0)) return true;
      }
    }
    return false;
  };
  QVERIFY(painted());

  home.script->folders = {empty};
  click(control<QPushButton>(*w, "Button6"));
  QCOMPARE(status->currentMessage(),
           "No music files found in " + QString::fromStdString(empty) + ".");
  // Cleared so that the next message can come from the drop alone. It has its own words and names
  // no folder, since several things can be dropped at once.
  status->clearMessage();
  QVERIFY(drop_files(*view, {empty}));
  QCOMPARE(status->currentMessage(), QStringLiteral("No music files found in what was dropped."));
  QCOMPARE(w->file_list().size(), std::size_t{0});
  QVERIFY(painted());

  // A placeholder that stands for no value: used as written, and said.
  write_file(home.dir / "a.mp3", with_id3v1("Kestrel Band", "1999"));
  home.script->files = {std::vector<std::string>{home.dir / "a.mp3"}};
  click(control<QPushButton>(*w, "Button4"));
  home.script->folders = {dest};
  click(control<QPushButton>(*w, "Button1"));
  choose(control<QComboBox>(*w, "cmb_subfolder"), 0);  // album folders
  auto* format = control<QLineEdit>(*w, "edt_format");
  // The fields hold a pattern already, so they are emptied before typing; the keys would otherwise
  // add to the old text.
  format->clear();
  QTest::keyClicks(format, "%y - %x");
  auto* name = control<QLineEdit>(*w, "edt_filename");
  name->clear();
  QTest::keyClicks(name, "%n %q");  // renaming is off: not used, not said
  click(control<QPushButton>(*w, "btn_preview"));
  // %y is replaced by 1999 and %x stays as it is, giving the folder "1999 - %x". The file is still
  // a.mp3, because renaming is off, and for the same reason the summary does not mention the %q of
  // the other pattern.
  QCOMPARE(cell(*w, 0, FileListModel::kTargetColumn),
           QStringLiteral("Kestrel Band/1999 - %x/a.mp3"));
  QCOMPARE(summary_of(*w), QStringLiteral("Preview: 1 to copy. Warning: the album folder pattern "
                                          "holds %x, which stands for no value; it is used as "
                                          "written."));
}

void TrustTest::qt_dialogs_speak_the_chosen_language() {
  WindowHome home;
  home.add_shipped_language("Deutsch.lng");
  home.add_shipped_language("Português.lng");
  auto w = home.open();
  auto* lang = control<QComboBox>(*w, "cbx_lang");
  // A new box is made for each call, because its buttons get their texts as they are created. It
  // is not shown, so no answer is needed.
  const auto yes = [] {
    QMessageBox box(QMessageBox::Question, "Kestrune", "?", QMessageBox::Yes | QMessageBox::No);
    return box.button(QMessageBox::Yes)->text() + " " + box.button(QMessageBox::No)->text();
  };
  QCOMPARE(yes(), QStringLiteral("&Yes &No"));
  choose(lang, lang->findText("Deutsch"));
  QCOMPARE(yes(), QStringLiteral("&Ja &Nein"));
  choose(lang, lang->findText("Português"));
  QCOMPARE(yes(), QStringLiteral("&Sim &Não"));
  // The first entry of the box leads back to English, and the German or Portuguese texts must not
  // linger in Qt's own buttons.
  choose(lang, 0);
  QCOMPARE(yes(), QStringLiteral("&Yes &No"));
  choose(lang, lang->findText("Deutsch"));
  // lang points into the window and must not be used after this line. The German texts are in
  // force up to here, so a translation left behind would show in the next check.
  w.reset();  // the window's translation goes with it
  QCOMPARE(yes(), QStringLiteral("&Yes &No"));
}

// A placed file whose destination refused its times, or whose source changed
// while it was copied (both kept), reads as placed with that warning and is
// marked as needing a look; a plain one is fine.
void TrustTest::a_placed_file_says_what_it_did_not_get_data() {
  QTest::addColumn<bool>("source_kept");
  QTest::addColumn<bool>("times_not_kept");
  QTest::addColumn<QString>("text");
  QTest::newRow("nothing missing") << false << false << "Placed";
  QTest::newRow("times refused") << false << true
                                 << "Placed · Warning: its times could not be kept";
  QTest::newRow("source changed")
      << true << false
      << "Placed · Warning: its source changed while it was copied, so both are kept";
  // With both flags set the warnings come in a fixed order, the changed source before the times,
  // each after its own separator.
  QTest::newRow("both") << true << true
                        << "Placed · Warning: its source changed while it was copied, so both are "
                           "kept · Warning: its times could not be kept";
}

void TrustTest::a_placed_file_says_what_it_did_not_get() {
  QFETCH(bool, source_kept);
  QFETCH(bool, times_not_kept);
  QFETCH(QString, text);
  // The result is filled in by hand and no window or real file is involved, as a refused time or a
  // source that changes during a copy is hard to bring about on purpose.
  PlaceResult placed;
  placed.outcome = PlaceOutcome::Placed;
  placed.target_path = "/dest/Band/1999/a.mp3";
  // Sound is marked as found, so that no warning about missing audio joins the texts that are
  // compared.
  placed.audio = AudioFound::Yes;
  placed.source_kept = source_kept;
  placed.times_not_kept = times_not_kept;
  // The second argument is the length of the destination with its slash, 6 for "/dest/". From that
  // position on, the target path reads "Band/1999/a.mp3".
  const RowOutcome o = RowOutcome::done(placed, std::string("/dest/").size());
  // Language texts that were not loaded from a file are the English ones, which is what the
  // expected strings are written in.
  const LanguageTexts english;
  // The label function would name another row of the list. These outcomes refer to no other row,
  // so an empty text is enough.
  const RowLabel label = [](std::size_t, const std::string&, bool) { return QString(); };
  QCOMPARE(result_text("/in/a.mp3", o, english, label), text);
  // Either flag by itself is enough for the warning mark; the fine mark needs both to be off.
  QCOMPARE(marker_of(o), source_kept || times_not_kept ? Marker::Warning : Marker::Fine);
}

// The caller must have created the QApplication already, since the windows cannot be made without
// one. qExec returns 0 when every test passed, so the number can be combined with the results of
// other test groups.
int run_trust_tests(int argc, char** argv) {
  TrustTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "window_trust_test.moc"
