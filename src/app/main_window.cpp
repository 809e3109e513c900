#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTranslator>
#include <QVBoxLayout>
#include <exception>
#include <unordered_map>
#include <utility>

#include "app/file_list_model.h"
#include "app/file_list_view.h"
#include "app/outcome_texts.h"
#include "kestrune_version.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "sorting/source_collection.h"
#include "sorting/undo.h"

namespace kestrune {
namespace {

template <typename W, typename... Args>
W* named(const char* name, Args&&... args) {
  auto* w = new W(std::forward<Args>(args)...);
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

// How often, during a walk, the progress bar moves and the view follows the
// current row: often enough to watch, seldom enough that a run over a
// hundred thousand rows does not wait for the screen.
constexpr int kFollowMilliseconds = 200;

// How often a long scan of folders, filling of the list or step of a walk
// without a count of its own lets the window handle its events and shows
// that it goes on.
constexpr int kAnswerMilliseconds = 50;

// A selection made by the program: an index outside the list leaves it
// without a selection. setCurrentIndex does not emit `activated`, so the
// change handler does not run.
void select_entry(QComboBox* list, std::int32_t index) {
  list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

// The placeholder legends under a pattern box, in rows of three.
QGridLayout* legend(std::initializer_list<std::pair<const char*, const char*>> labels) {
  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(0);
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  int i = 0;
  for (const auto& [name, caption] : labels) {
    auto* label = named<QLabel>(name, QString::fromLatin1(caption));
    label->setFont(fixed);
    grid->addWidget(label, i / 3, i % 3);
    ++i;
  }
  return grid;
}

// Inner spacing of the groups and pages: tighter than the style's default, so
// the window keeps close to its drawn size of 673 x 461.
template <typename L>
L* compact(L* layout) {
  layout->setContentsMargins(8, 4, 8, 6);
  layout->setSpacing(4);
  return layout;
}

// Keeps the layout still when a control is hidden and shown again.
void keep_place_when_hidden(QWidget* w) {
  QSizePolicy policy = w->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  w->setSizePolicy(policy);
}

}  // namespace

Tfrm_main::Tfrm_main(WindowPaths paths, std::unique_ptr<WindowDialogs> dialogs, QWidget* parent)
    : QMainWindow(parent),
      paths_(std::move(paths)),
      dialogs_(std::move(dialogs)),
      answer_interval_(kAnswerMilliseconds) {
  setObjectName("frm_main");
  answered_.start();
  build_controls();
  build_menu_bar();
  build_status_bar();
  FormCreate();
  // Larger than the drawn 673 x 461, so the list has room for the target and
  // the result of every row (and at least what the captions of the chosen
  // language need), but never larger than the screen; opened in its centre.
  ensurePolished();  // the style's sizes, as the window will be shown
  resize(QSize(1300, 700)
             .boundedTo(screen()->availableGeometry().size())
             .expandedTo(minimumSizeHint()));
  setGeometry(
      QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen()->availableGeometry()));
  restore_geometry();
}

Tfrm_main::~Tfrm_main() {
  // The list's model answers with the window's texts, which go before the
  // window's children do: the view, still asked for rows as it is hidden,
  // and the models go first.
  delete ListView1;
  delete filter_;
  delete file_list_;
}

void Tfrm_main::build_controls() {
  const QString product = QStringLiteral("Kestrune %1").arg(QString::fromLatin1(kVersion));
  setWindowTitle(QStringLiteral("%1 [%2]").arg(product, QString::fromLatin1(kMakerAddress)));
  setWindowFlag(Qt::WindowMaximizeButtonHint, false);

  auto* central = new QWidget(this);
  auto* root = new QVBoxLayout(central);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  build_caption_panel(root, product);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(8, 8, 8, 8);
  root->addLayout(body, 1);
  auto* columns = new QHBoxLayout;
  body->addLayout(columns, 1);
  build_source_group(columns);

  auto* right = new QVBoxLayout;
  columns->addLayout(right, 0);
  build_settings_group(right);
  build_language_group(right);
  right->addStretch();
  build_run_buttons(body);

  setCentralWidget(central);
  // Return presses the button that has the focus, as Space does.
  for (QPushButton* b : central->findChildren<QPushButton*>()) b->setAutoDefault(true);
  connect_controls();
}

// The banner: title and two description lines on white.
void Tfrm_main::build_caption_panel(QBoxLayout* root, const QString& product) {
  auto* Panel2 = named<QFrame>("Panel2");
  Panel2->setAutoFillBackground(true);
  QPalette banner = Panel2->palette();
  banner.setColor(QPalette::Window, Qt::white);
  banner.setColor(QPalette::WindowText, Qt::black);
  Panel2->setPalette(banner);
  auto* banner_layout = new QVBoxLayout(Panel2);
  banner_layout->setContentsMargins(8, 6, 8, 6);
  banner_layout->setSpacing(2);
  Label9 = named<QLabel>("Label9", product);
  QFont title_font(QStringLiteral("Arial"));
  title_font.setPixelSize(19);
  Label9->setFont(title_font);
  QPalette red = Label9->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  Label9->setPalette(red);
  Label10 = named<QLabel>("Label10");
  Label11 = named<QLabel>("Label11");
  for (QLabel* line : {Label10, Label11}) {
    line->setWordWrap(true);
    // Two lines each, as the banner was drawn: the main window does not grow
    // with the height a wrapped text asks for, so the space is held from the start.
    line->setMinimumHeight(2 * line->fontMetrics().lineSpacing());
    line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  banner_layout->addWidget(Label9);
  banner_layout->addWidget(Label10);
  banner_layout->addWidget(Label11);
  root->addWidget(Panel2);
}

// Source files: three buttons over the list, its count, filter and summary.
void Tfrm_main::build_source_group(QBoxLayout* columns) {
  GroupBox2 = named<QGroupBox>("GroupBox2");
  auto* sources = compact(new QVBoxLayout(GroupBox2));
  auto* source_buttons = new QHBoxLayout;
  Button4 = named<QPushButton>("Button4");
  Button6 = named<QPushButton>("Button6");
  Button5 = named<QPushButton>("Button5");
  source_buttons->addWidget(Button4);
  source_buttons->addWidget(Button6);
  source_buttons->addWidget(Button5);
  source_buttons->addStretch();
  sources->addLayout(source_buttons);
  file_list_ = new FileListModel(texts_, this);
  filter_ = new AttentionFilter(file_list_, this);
  ListView1 = named<FileListView>("ListView1");
  ListView1->setModel(filter_);
  ListView1->setRootIsDecorated(false);
  ListView1->setUniformRowHeights(true);
  ListView1->setItemsExpandable(false);
  ListView1->setAllColumnsShowFocus(true);
  ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListView1->header()->setStretchLastSection(true);
  ListView1->header()->setSectionsMovable(false);
  ListView1->header()->setMinimumSectionSize(40);
  // The folder tells rows of one name apart: it stands beside the name.
  ListView1->header()->moveSection(FileListModel::kFolderColumn, 1);
  ListView1->setTextElideMode(Qt::ElideMiddle);  // a name keeps its ending
  ListView1->elide_column(FileListModel::kFolderColumn, Qt::ElideLeft);
  ListView1->elide_column(FileListModel::kResultColumn, Qt::ElideRight);
  // A click on a column's title sorts the view (a third click gives the
  // list's own order back); the list keeps its order, which the run follows.
  ListView1->header()->setSortIndicator(-1, Qt::AscendingOrder);
  ListView1->header()->setSortIndicatorClearable(true);
  ListView1->setSortingEnabled(true);
  sources->addWidget(ListView1, 1);
  auto* list_footer = new QHBoxLayout;
  lbl_count = named<QLabel>("lbl_count");
  chk_attention = named<QCheckBox>("chk_attention");
  list_footer->addWidget(lbl_count);
  list_footer->addStretch();
  list_footer->addWidget(chk_attention);
  sources->addLayout(list_footer);
  lbl_summary = named<QLabel>("lbl_summary");
  lbl_summary->setWordWrap(true);
  // Room for two lines from the start, so the list does not jump when a
  // summary appears.
  lbl_summary->setMinimumHeight(2 * lbl_summary->fontMetrics().lineSpacing());
  lbl_summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lbl_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
  sources->addWidget(lbl_summary);
  // The list takes the width the settings leave: it has four columns to show.
  columns->addWidget(GroupBox2, 1);
}

// Settings: the three pages, the destination and the choices of a run.
void Tfrm_main::build_settings_group(QBoxLayout* right) {
  grp_settings = named<QGroupBox>("grp_settings");
  auto* settings_layout = compact(new QVBoxLayout(grp_settings));
  PageControl1 = named<QTabWidget>("PageControl1");
  build_folders_page();
  build_file_names_page();
  build_album_page();
  PageControl1->setCurrentWidget(tab01);
  settings_layout->addWidget(PageControl1);
  build_destination(settings_layout);
  build_run_choices(settings_layout);
  right->addWidget(grp_settings);
}

// The first page: the folder and subfolder choices and the album folder pattern.
void Tfrm_main::build_folders_page() {
  tab01 = named<QWidget>("tab01");
  auto* folders = compact(new QGridLayout(tab01));
  Label3 = named<QLabel>("Label3");
  Label4 = named<QLabel>("Label4");
  cmb_folder = named<QComboBox>("cmb_folder");
  cmb_folder->addItems({"Artist", "Album", "Genre", "Year"});
  cmb_subfolder = named<QComboBox>("cmb_subfolder");
  cmb_subfolder->addItems({"Album", "Year", "---"});
  keep_place_when_hidden(Label4);
  keep_place_when_hidden(cmb_subfolder);
  folders->addWidget(Label3, 0, 0);
  folders->addWidget(Label4, 0, 1);
  folders->addWidget(cmb_folder, 1, 0);
  folders->addWidget(cmb_subfolder, 1, 1);
  auto* Panel1 = named<QWidget>("Panel1");
  auto* album = new QVBoxLayout(Panel1);
  album->setContentsMargins(0, 6, 0, 0);
  album->setSpacing(2);
  Label5 = named<QLabel>("Label5");
  edt_format = named<QLineEdit>("edt_format");
  album->addWidget(Label5);
  album->addWidget(edt_format);
  album->addLayout(legend({{"Label6", "%i = Artist"},
                           {"Label7", "%a = Album"},
                           {"Label22", "%b = Bitrate"},
                           {"Label23", "%g = Genre"},
                           {"Label8", "%y = Year"},
                           {"Label24", "%c = Comment"}}));
  folders->addWidget(Panel1, 2, 0, 1, 2);
  folders->setRowStretch(3, 1);
  PageControl1->addTab(tab01, QString());
}

// The second page: whether files are renamed, and the file name pattern.
void Tfrm_main::build_file_names_page() {
  tab02 = named<QWidget>("tab02");
  auto* names = compact(new QGridLayout(tab02));
  chk_filename = named<QCheckBox>("chk_filename");
  lbl_filename = named<QLabel>("lbl_filename");
  edt_filename = named<QLineEdit>("edt_filename");
  names->addWidget(lbl_filename, 0, 1);
  names->addWidget(chk_filename, 1, 0);
  names->addWidget(edt_filename, 1, 1);
  names->addLayout(legend({{"Label13", "%i = Artist"},
                           {"Label14", "%a = Album"},
                           {"Label19", "%b = Bitrate"},
                           {"Label16", "%t = Title"},
                           {"Label15", "%y = Year"},
                           {"Label21", "%c = Comment"},
                           {"Label17", "%n = Track"},
                           {"Label20", "%g = Genre"}}),
                   2, 0, 1, 2);
  names->setRowStretch(3, 1);
  PageControl1->addTab(tab02, QString());
}

// The destination folder, shown and chosen with its picker.
void Tfrm_main::build_destination(QBoxLayout* settings_layout) {
  Label1 = named<QLabel>("Label1");
  settings_layout->addWidget(Label1);
  auto* destination = new QHBoxLayout;
  edt_dest = named<QLineEdit>("edt_dest");
  edt_dest->setReadOnly(true);
  // It looks as it behaves: no field to type into.
  QPalette read_only = edt_dest->palette();
  read_only.setColor(QPalette::Base, read_only.color(QPalette::Window));
  edt_dest->setPalette(read_only);
  Button1 = named<QPushButton>("Button1", QStringLiteral("..."));
  Button1->setFixedWidth(Button1->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 20);
  destination->addWidget(edt_dest, 1);
  destination->addWidget(Button1);
  settings_layout->addLayout(destination);
}

// Copy or move, the formats, the names, the spelling of folders already there
// and the duplicates folder.
void Tfrm_main::build_run_choices(QBoxLayout* settings_layout) {
  chk_copy = named<QCheckBox>("chk_copy");
  settings_layout->addWidget(chk_copy);
  chk_moreformats = named<QCheckBox>("chk_moreformats");
  settings_layout->addWidget(chk_moreformats);
  chk_winnames = named<QCheckBox>("chk_winnames");
  settings_layout->addWidget(chk_winnames);
  chk_existing = named<QCheckBox>("chk_existing");
  settings_layout->addWidget(chk_existing);
  chk_movedups = named<QCheckBox>("chk_movedups");
  settings_layout->addWidget(chk_movedups);
  auto* duplicates_folder = new QHBoxLayout;
  edt_dupdir = named<QLineEdit>("edt_dupdir");
  edt_dupdir->setReadOnly(true);
  btn_dupdir = named<QPushButton>("btn_dupdir", QStringLiteral("..."));
  btn_dupdir->setFixedWidth(Button1->width());
  duplicates_folder->addWidget(edt_dupdir, 1);
  duplicates_folder->addWidget(btn_dupdir);
  settings_layout->addLayout(duplicates_folder);
}

// Language: the prompt and the list of languages found.
void Tfrm_main::build_language_group(QBoxLayout* right) {
  GroupBox1 = named<QGroupBox>("GroupBox1");
  auto* language = compact(new QVBoxLayout(GroupBox1));
  Label2 = named<QLabel>("Label2");
  cbx_lang = named<QComboBox>("cbx_lang");
  cbx_lang->addItem(QString::fromLatin1(kEnglishLanguage), QByteArray(kEnglishLanguage));
  language->addWidget(Label2);
  language->addWidget(cbx_lang);
  right->addWidget(GroupBox1);
}

// Preview, Start, Stop, Undo, Close and the progress of a run.
void Tfrm_main::build_run_buttons(QBoxLayout* body) {
  auto* bottom = new QHBoxLayout;
  btn_preview = named<QPushButton>("btn_preview");
  Button2 = named<QPushButton>("Button2");
  btn_stop = named<QPushButton>("btn_stop");
  btn_stop->setEnabled(false);
  btn_undo = named<QPushButton>("btn_undo");
  Button3 = named<QPushButton>("Button3");
  ProgressBar1 = named<QProgressBar>("ProgressBar1");
  ProgressBar1->setRange(0, 100);
  keep_place_when_hidden(ProgressBar1);
  ProgressBar1->hide();
  chk_finddups = named<QCheckBox>("chk_finddups");
  bottom->addWidget(btn_preview);
  bottom->addWidget(chk_finddups);
  bottom->addWidget(Button2);
  bottom->addWidget(btn_stop);
  bottom->addWidget(btn_undo);
  bottom->addWidget(Button3);
  bottom->addWidget(ProgressBar1, 1);
  body->addLayout(bottom);
}

// The controls' signals to their handlers, and the list's changes to the count.
void Tfrm_main::connect_controls() {
  connect(Button1, &QPushButton::clicked, this, &Tfrm_main::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &Tfrm_main::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &Tfrm_main::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &Tfrm_main::Button4Click);
  connect(Button5, &QPushButton::clicked, this, &Tfrm_main::Button5Click);
  connect(Button6, &QPushButton::clicked, this, &Tfrm_main::Button6Click);
  // `activated` comes from the user only; selections made by the program stay silent.
  connect(cmb_folder, &QComboBox::activated, this, &Tfrm_main::cmb_folderChange);
  connect(cmb_subfolder, &QComboBox::activated, this, &Tfrm_main::cmb_subfolderChange);
  connect(cbx_lang, &QComboBox::activated, this, &Tfrm_main::cbx_langChange);
  connect(edt_format, &QLineEdit::textChanged, this, &Tfrm_main::edt_formatChange);
  connect(edt_filename, &QLineEdit::textChanged, this, &Tfrm_main::edt_filenameChange);
  connect(chk_copy, &QCheckBox::toggled, this, &Tfrm_main::chk_copyClick);
  connect(chk_filename, &QCheckBox::toggled, this, &Tfrm_main::chk_filenameClick);
  connect(chk_moreformats, &QCheckBox::toggled, this, &Tfrm_main::chk_moreformatsClick);
  connect(chk_winnames, &QCheckBox::toggled, this, &Tfrm_main::chk_winnamesClick);
  connect(chk_existing, &QCheckBox::toggled, this, &Tfrm_main::chk_existingClick);
  connect(chk_finddups, &QCheckBox::toggled, this, &Tfrm_main::chk_finddupsClick);
  connect(chk_movedups, &QCheckBox::clicked, this, &Tfrm_main::chk_movedupsClick);
  connect(btn_dupdir, &QPushButton::clicked, this, &Tfrm_main::btn_dupdirClick);
  connect(btn_preview, &QPushButton::clicked, this, &Tfrm_main::btn_previewClick);
  connect(btn_stop, &QPushButton::clicked, this, &Tfrm_main::btn_stopClick);
  connect(btn_undo, &QPushButton::clicked, this, &Tfrm_main::btn_undoClick);
  connect(chk_attention, &QCheckBox::toggled, this, &Tfrm_main::chk_attentionClick);
  connect(ListView1, &FileListView::remove_requested, this, &Tfrm_main::remove_selected_rows);
  connect(ListView1, &FileListView::paths_dropped, this, &Tfrm_main::add_dropped_paths);
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
    connect(file_list_, signal, this, &Tfrm_main::show_row_count);
    connect(file_list_, signal, this, &Tfrm_main::list_changed);
  }
  connect(file_list_, &QAbstractItemModel::modelReset, this, &Tfrm_main::show_row_count);
  connect(file_list_, &QAbstractItemModel::modelReset, this, &Tfrm_main::list_changed);
}

void Tfrm_main::build_menu_bar() {
  const auto action = [&](const char* name, QMenu* menu, void (Tfrm_main::*handler)(),
                          const QList<QKeySequence>& keys = {}) {
    auto* a = new QAction(this);
    a->setObjectName(QString::fromLatin1(name));
    a->setShortcuts(keys);
    connect(a, &QAction::triggered, this, handler);
    menu->addAction(a);
    return a;
  };
  QMenuBar* bar = menuBar();
  auto* file = bar->addMenu(QString());
  file->setObjectName("mnu_file");
  act_addfiles = action("act_addfiles", file, &Tfrm_main::Button4Click, {QKeySequence::Open});
  act_adddir = action("act_adddir", file, &Tfrm_main::Button6Click,
                      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)});
  act_clear = action("act_clear", file, &Tfrm_main::Button5Click);
  file->addSeparator();
  act_quit =
      action("act_quit", file, &Tfrm_main::Button3Click, {QKeySequence(Qt::CTRL | Qt::Key_Q)});
  auto* run = bar->addMenu(QString());
  run->setObjectName("mnu_run");
  act_preview = action("act_preview", run, &Tfrm_main::btn_previewClick, {Qt::Key_F5});
  act_start =
      action("act_start", run, &Tfrm_main::Button2Click,
             {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  act_stop = action("act_stop", run, &Tfrm_main::btn_stopClick, {Qt::Key_Escape});
  act_stop->setEnabled(false);
  run->addSeparator();
  act_undo = action("act_undo", run, &Tfrm_main::btn_undoClick, {QKeySequence::Undo});
  auto* help = bar->addMenu(QString());
  help->setObjectName("mnu_help");
  act_about = action("act_about", help, &Tfrm_main::act_aboutClick);
}

void Tfrm_main::build_status_bar() { statusBar()->setObjectName("stb_main"); }

void Tfrm_main::apply_tooltips() {
  const auto tip = [&](QWidget* w, LangKey key, const QAction* shortcut = nullptr) {
    QString text = text_of(texts_, key);
    if (shortcut && !shortcut->shortcut().isEmpty()) {
      text += QStringLiteral(" (%1)").arg(shortcut->shortcut().toString(QKeySequence::NativeText));
    }
    w->setToolTip(text);
  };
  tip(Button4, LangKey::TipAddFiles, act_addfiles);
  tip(Button6, LangKey::TipAddDir, act_adddir);
  tip(Button5, LangKey::TipClear);
  tip(btn_preview, LangKey::TipPreview, act_preview);
  // Start says what it will do with the files: copy or move them.
  tip(Button2, settings_.CopyFiles ? LangKey::TipStartCopy : LangKey::TipStartMove, act_start);
  tip(btn_stop, LangKey::TipStop, act_stop);
  tip(btn_undo, LangKey::TipUndo, act_undo);
  tip(Button3, LangKey::TipClose, act_quit);
  tip(edt_dest, LangKey::TipDest);
  tip(Button1, LangKey::TipDestPick);
  tip(cmb_folder, LangKey::TipFolder);
  tip(cmb_subfolder, LangKey::TipSubFolder);
  tip(edt_format, LangKey::TipFormat);
  tip(chk_filename, LangKey::TipRename);
  tip(edt_filename, LangKey::TipNameFormat);
  tip(chk_copy, LangKey::TipCopy);
  tip(chk_moreformats, LangKey::TipMoreFormats);
  tip(chk_winnames, LangKey::TipWinNames);
  tip(chk_existing, LangKey::TipExisting);
  tip(cbx_lang, LangKey::TipLang);
  tip(chk_attention, LangKey::TipAttention);
  tip(ListView1, LangKey::TipList, ListView1->remove_action());
  tip(chk_finddups, LangKey::TipFindDups);
  tip(chk_movedups, LangKey::TipMoveDups);
  tip(edt_dupdir, LangKey::TipDupDir);
  tip(btn_dupdir, LangKey::TipDupDirPick);
  tip(chk_albums, LangKey::TipAlbums);
  tip(edt_various, LangKey::TipVarious);
  tip(chk_thelast, LangKey::TipTheLast);
  tip(chk_prune, LangKey::TipPrune);
  tip(chk_companions, LangKey::TipCompanions);
  tip(edt_companions, LangKey::TipCompanionNames);
}

void Tfrm_main::load_qt_translation() {
  const QString code = text_of(texts_, LangKey::LangCode);
  if (qt_translator_) QCoreApplication::removeTranslator(qt_translator_.get());
  qt_translator_.reset();
  if (code.isEmpty() || code.startsWith(QStringLiteral("en"))) return;  // Qt's own texts
  auto translator = std::make_unique<QTranslator>();
  if (translator->load(QStringLiteral("qtbase_") + code,
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      QCoreApplication::installTranslator(translator.get())) {
    qt_translator_ = std::move(translator);
  }
}

void Tfrm_main::restore_geometry() {
  const auto numbers = [](const std::string& text) {
    std::vector<int> out;
    for (const QString& part : QString::fromStdString(text).split(',')) {
      bool ok = false;
      const int n = part.trimmed().toInt(&ok);
      if (!ok) return std::vector<int>{};
      out.push_back(n);
    }
    return out;
  };
  const std::vector<int> widths = numbers(settings_.ColumnWidths);
  ListView1->set_column_widths(widths.size() == FileListModel::kColumnCount
                                   ? widths
                                   : std::vector<int>{160, 60, 220, 330, 150});
  const std::vector<int> g = numbers(settings_.WindowGeometry);
  if (g.size() != 4) return;
  // Only where a screen shows it now (a monitor may have gone), at least as
  // large as the layout needs and no larger than that screen.
  const QRect stored(g[0], g[1], g[2], g[3]);
  const QScreen* on = QGuiApplication::screenAt(stored.center());
  if (!on || stored.width() <= 0 || stored.height() <= 0) return;
  const QRect room = on->availableGeometry();
  const QSize size = stored.size().boundedTo(room.size()).expandedTo(minimumSizeHint());
  setGeometry(QRect(stored.topLeft(), size));
}

void Tfrm_main::save_geometry() {
  const QRect g = geometry();
  settings_.WindowGeometry = QStringLiteral("%1,%2,%3,%4")
                                 .arg(g.x())
                                 .arg(g.y())
                                 .arg(g.width())
                                 .arg(g.height())
                                 .toStdString();
  QStringList widths;
  for (const int w : ListView1->column_widths()) widths << QString::number(w);
  settings_.ColumnWidths = widths.join(',').toStdString();
}

void Tfrm_main::show_empty_hint() {
  ListView1->set_empty_hint(file_list_->size() == 0 ? text_of(texts_, LangKey::EmptyHint)
                                                    : QString());
}

void Tfrm_main::list_changed() {
  show_empty_hint();
  if (running_) return;  // the run's own rows only change their texts
  summary_ = nullptr;
  lbl_summary->clear();
}

void Tfrm_main::act_aboutClick() {
  dialogs_->show_info(this, text_of(texts_, LangKey::About),
                      text_of(texts_, LangKey::AboutText).arg(QString::fromLatin1(kVersion)));
}

// The third page: albums kept together (with the name of the compilations'
// folder and the two placeholders it brings), "The" last, and what a move
// leaves behind.
void Tfrm_main::build_album_page() {
  tab03 = named<QWidget>("tab03");
  auto* page = compact(new QGridLayout(tab03));
  chk_albums = named<QCheckBox>("chk_albums");
  lbl_various = named<QLabel>("lbl_various");
  edt_various = named<QLineEdit>("edt_various");
  lbl_legend_artist = named<QLabel>("lbl_legend_artist");
  lbl_legend_disc = named<QLabel>("lbl_legend_disc");
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  lbl_legend_artist->setFont(fixed);
  lbl_legend_disc->setFont(fixed);
  chk_thelast = named<QCheckBox>("chk_thelast");
  chk_prune = named<QCheckBox>("chk_prune");
  chk_companions = named<QCheckBox>("chk_companions");
  lbl_companions = named<QLabel>("lbl_companions");
  edt_companions = named<QLineEdit>("edt_companions");
  // Each box under its caption, as the album-folder pattern: the page is no
  // wider than the others.
  page->addWidget(chk_albums, 0, 0, 1, 2);
  page->addWidget(lbl_various, 1, 0, 1, 2);
  page->addWidget(edt_various, 2, 0, 1, 2);
  page->addWidget(lbl_legend_artist, 3, 0);
  page->addWidget(lbl_legend_disc, 3, 1);
  page->addWidget(chk_thelast, 4, 0, 1, 2);
  page->addWidget(chk_prune, 5, 0, 1, 2);
  page->addWidget(chk_companions, 6, 0, 1, 2);
  page->addWidget(lbl_companions, 7, 0, 1, 2);
  page->addWidget(edt_companions, 8, 0, 1, 2);
  page->setRowStretch(9, 1);
  PageControl1->addTab(tab03, QString());

  connect(chk_albums, &QCheckBox::toggled, this, &Tfrm_main::chk_albumsClick);
  connect(edt_various, &QLineEdit::textChanged, this, &Tfrm_main::edt_variousChange);
  connect(chk_thelast, &QCheckBox::toggled, this, &Tfrm_main::chk_thelastClick);
  connect(chk_prune, &QCheckBox::toggled, this, &Tfrm_main::chk_pruneClick);
  connect(chk_companions, &QCheckBox::toggled, this, &Tfrm_main::chk_companionsClick);
  connect(edt_companions, &QLineEdit::textChanged, this, &Tfrm_main::edt_companionsChange);
}

// Setting texts and ticks runs their handlers, which store the same values back.
void Tfrm_main::show_album_settings() {
  const SettingsValues stored = settings_;
  edt_various->setText(QString::fromStdString(stored.VariousArtists));
  edt_companions->setText(QString::fromStdString(stored.CompanionNames));
  chk_albums->setChecked(stored.KeepAlbums);
  chk_thelast->setChecked(stored.TheLast);
  chk_prune->setChecked(stored.PruneSources);
  chk_companions->setChecked(stored.Companions);
  edt_various->setEnabled(stored.KeepAlbums);
  edt_companions->setEnabled(stored.Companions);
}

void Tfrm_main::apply_album_language() {
  const auto t = [&](LangKey key) { return text_of(texts_, key); };
  PageControl1->setTabText(PageControl1->indexOf(tab03), t(LangKey::AlbumsTab));
  chk_albums->setText(t(LangKey::KeepAlbums));
  lbl_various->setText(t(LangKey::VariousFolder));
  lbl_legend_artist->setText(t(LangKey::LegendAlbumArtist));
  lbl_legend_disc->setText(t(LangKey::LegendDisc));
  chk_thelast->setText(t(LangKey::TheLast));
  chk_prune->setText(t(LangKey::PruneSources));
  chk_companions->setText(t(LangKey::Companions));
  lbl_companions->setText(t(LangKey::CompanionNames));
}

void Tfrm_main::FormCreate() {
  ScanList.clear();
  MusicInfo = std::make_unique<Tmusicinfo>();
  settings_ = LoadSettings(paths_.settings_file);

  for (const std::string& name : ListLanguages(paths_.lang_folder)) {
    cbx_lang->addItem(from_bytes(name), QByteArray::fromStdString(name));
  }
  // The stored name wins when it is listed: new language files shift the
  // positions. Otherwise the position decides.
  const int by_name = settings_.LangName.empty()
                          ? -1
                          : cbx_lang->findData(QByteArray::fromStdString(settings_.LangName));
  if (by_name >= 0) settings_.LangIndex = by_name;
  const int lang = settings_.LangIndex;
  const std::string lang_name = lang >= 0 && lang < cbx_lang->count()
                                    ? cbx_lang->itemData(lang).toByteArray().toStdString()
                                    : std::string();
  if (!lang_name.empty()) settings_.LangName = lang_name;
  texts_ = LoadLanguage(paths_.lang_folder, lang_name);
  ApplyLanguage();

  // Setting texts and ticks runs their handlers, which store the same values back.
  const SettingsValues stored = settings_;
  select_entry(cmb_folder, stored.FolderIndex);
  select_entry(cmb_subfolder, stored.SubFolderIndex);
  edt_format->setText(QString::fromStdString(stored.FormatString));
  edt_dest->setText(from_bytes(stored.Dest_Path));
  chk_copy->setChecked(stored.CopyFiles);
  select_entry(cbx_lang, stored.LangIndex);
  edt_filename->setText(QString::fromStdString(stored.FormatFileName));
  chk_filename->setChecked(stored.ChangeFileName);
  chk_moreformats->setChecked(stored.MoreFormats);
  MusicInfo->MoreFormats = stored.MoreFormats;
  chk_winnames->setChecked(stored.WindowsNames);
  chk_existing->setChecked(stored.MatchExisting);
  chk_finddups->setChecked(stored.FindDuplicates);
  chk_movedups->setChecked(stored.MoveDuplicates);
  edt_dupdir->setText(from_bytes(stored.DuplicatesFolder));
  show_album_settings();

  show_subfolder_choice();
  show_aside_choice();
  update_undo_button();
}

void Tfrm_main::ApplyLanguage() {
  const auto t = [&](LangKey key) { return text_of(texts_, key); };
  Button4->setText(t(LangKey::fileadd));
  Button6->setText(t(LangKey::diradd));
  Button5->setText(t(LangKey::fileclear));
  file_list_->retranslate();  // the captions of list1 and list2, and the new columns
  grp_settings->setTitle(t(LangKey::Settings));
  PageControl1->setTabText(PageControl1->indexOf(tab01), t(LangKey::tab01));
  PageControl1->setTabText(PageControl1->indexOf(tab02), t(LangKey::tab02));
  Label3->setText(t(LangKey::Folder));
  Label4->setText(t(LangKey::SubFolder));
  Label5->setText(t(LangKey::Format));
  Label1->setText(t(LangKey::Dest));
  chk_copy->setText(t(LangKey::SourceDel));
  GroupBox2->setTitle(t(LangKey::SourceFiles));
  GroupBox1->setTitle(t(LangKey::lang));
  Label2->setText(t(LangKey::langchoose));
  Button2->setText(t(LangKey::StartWork));
  Button3->setText(t(LangKey::CloseProg));
  Label10->setText(t(LangKey::Description1));
  Label11->setText(t(LangKey::Description2));
  chk_filename->setText(t(LangKey::chk_filename));
  lbl_filename->setText(t(LangKey::lbl_filename));

  chk_moreformats->setText(t(LangKey::MoreFormats));
  chk_winnames->setText(t(LangKey::WindowsNames));
  chk_existing->setText(t(LangKey::MatchExisting));
  chk_movedups->setText(t(LangKey::MoveDuplicates));
  chk_finddups->setText(t(LangKey::FindDuplicates));
  apply_album_language();
  btn_preview->setText(t(LangKey::Preview));
  btn_stop->setText(t(LangKey::Stop));
  btn_undo->setText(t(LangKey::UndoLast));
  chk_attention->setText(t(LangKey::Attention));
  ListView1->set_remove_caption(t(LangKey::RemoveRows));
  // The menus' items are the buttons' captions.
  menuBar()->findChild<QMenu*>("mnu_file")->setTitle(t(LangKey::MenuFile));
  menuBar()->findChild<QMenu*>("mnu_run")->setTitle(t(LangKey::MenuRun));
  menuBar()->findChild<QMenu*>("mnu_help")->setTitle(t(LangKey::MenuHelp));
  act_addfiles->setText(t(LangKey::fileadd));
  act_adddir->setText(t(LangKey::diradd));
  act_clear->setText(t(LangKey::fileclear));
  act_quit->setText(t(LangKey::Quit));
  act_preview->setText(t(LangKey::Preview));
  act_start->setText(t(LangKey::StartWork));
  act_stop->setText(t(LangKey::Stop));
  act_undo->setText(t(LangKey::UndoLast));
  act_about->setText(t(LangKey::About));
  load_qt_translation();  // first: the tooltips name their keys in the language too
  apply_tooltips();
  filter_->set_locale(QLocale(t(LangKey::LangCode)));
  show_empty_hint();
  show_row_count();
  if (running_) show_progress_text();
  lbl_summary->setText(summary_ ? summary_() : QString());
}

void Tfrm_main::show_subfolder_choice() {
  const bool visible = settings_.FolderIndex != kFolderAlbum;  // an album folder has no subfolders
  Label4->setVisible(visible);
  cmb_subfolder->setVisible(visible);
}

void Tfrm_main::closeEvent(QCloseEvent* event) {
  if (listing_) {
    // Nothing is lost by ending a scan: it ends, and the window closes then.
    event->ignore();
    close_requested_ = true;
    stop_requested_ = true;
    return;
  }
  if (running_) {
    // Asked once: yes ends the run after its current file, and the window
    // closes then; no lets the run go on.
    event->ignore();
    if (!close_requested_ &&
        dialogs_->ask(this, QStringLiteral("Kestrune"), text_of(texts_, LangKey::MsgCloseRun))) {
      close_requested_ = true;
      stop_requested_ = true;
    }
    return;
  }
  FormClose();
  event->accept();
}

void Tfrm_main::FormClose() {
  save_geometry();
  try {
    SaveSettings(paths_.settings_file, settings_);
  } catch (const IniWriteError& e) {
    // The user is told once; the window still closes, since keeping it open
    // could not make the folder writable.
    dialogs_->show_error(
        this, QStringLiteral("Kestrune"),
        text_of(texts_, LangKey::MsgNoSave)
            .arg(from_bytes(paths_.settings_file), QString::fromStdString(e.what())));
  }
}

void Tfrm_main::Button1Click() {
  const auto folder = dialogs_->choose_folder(this, settings_.Dest_Path);
  if (!folder || folder->empty()) return;  // an empty path counts as cancelled
  settings_.Dest_Path = with_trailing_separator(*folder);
  edt_dest->setText(from_bytes(settings_.Dest_Path));
}

std::optional<std::string> Tfrm_main::usable_destination(bool writing) {
  // The box is read-only and always shows Dest_Path; the stored bytes are
  // taken so that a name that is not valid UTF-8 survives.
  const std::string destination = settings_.Dest_Path;
  QString problem;
  switch (destination_state(destination)) {
    case DestinationState::Usable: {
      // A run writes: one that could write nothing is refused at once, not
      // file by file. A preview says so instead.
      const auto unwritable = writing ? destination_unwritable(destination) : std::nullopt;
      if (!unwritable) return destination;
      dialogs_->show_error(
          this, QStringLiteral("Kestrune"),
          text_of(texts_, LangKey::MsgCannotSort)
              .arg(text_of(texts_, LangKey::MsgDestUnwritable)
                       .arg(from_bytes(destination), QString::fromStdString(*unwritable))));
      return std::nullopt;
    }
    case DestinationState::NotChosen:
      problem = text_of(texts_, LangKey::MsgNoDest);
      break;
    case DestinationState::Missing:
      problem = text_of(texts_, LangKey::MsgDestGone).arg(from_bytes(destination));
      break;
    case DestinationState::NotAFolder:
      problem = text_of(texts_, LangKey::MsgDestNotFolder).arg(from_bytes(destination));
      break;
  }
  dialogs_->show_error(this, QStringLiteral("Kestrune"),
                       text_of(texts_, LangKey::MsgCannotSort).arg(problem) + '\n' +
                           text_of(texts_, LangKey::MsgChooseDest));
  return std::nullopt;
}

bool Tfrm_main::usable_aside(std::optional<DuplicatesAside>& aside) {
  aside.reset();
  if (!settings_.MoveDuplicates || settings_.CopyFiles) return true;
  const std::string& folder = settings_.DuplicatesFolder;
  if (folder.empty() || !is_directory(folder)) {
    dialogs_->show_error(
        this, QStringLiteral("Kestrune"),
        text_of(texts_, LangKey::MsgCannotSort)
                .arg(text_of(texts_, LangKey::MsgDupDirGone).arg(from_bytes(folder))) +
            '\n' + text_of(texts_, LangKey::MsgChooseDupDir));
    return false;
  }
  // Paths are kept below the folders added whole, and below the folders of
  // files added one by one.
  std::vector<std::string> listed;
  for (const std::string& f : file_list_->roots()) listed.push_back(with_trailing_separator(f));
  for (std::size_t i = 0; i < file_list_->size(); ++i) listed.push_back(file_list_->path(i));
  aside.emplace(folder, source_folders(listed));
  return true;
}

void Tfrm_main::show_aside_choice() {
  const bool move = !settings_.CopyFiles;
  for (QWidget* w : {static_cast<QWidget*>(chk_movedups), static_cast<QWidget*>(edt_dupdir),
                     static_cast<QWidget*>(btn_dupdir)}) {
    w->setEnabled(move);
  }
}

void Tfrm_main::begin_walk() {
  running_ = true;
  stop_requested_ = false;
  close_requested_ = false;
  walk_total_ = file_list_->size();
  walk_done_ = 0;
  set_run_controls_enabled(false);
  file_list_->clear_outcomes([this] { answer_busy(); });
  summary_ = nullptr;
  lbl_summary->clear();
  view_followed_.invalidate();
}

void Tfrm_main::end_walk(std::function<QString()> summary, QWidget* focus) {
  // A walk stopped early says so, in its rows too, also after a language change.
  const std::size_t done = walk_done_, total = walk_total_;
  if (done < total) file_list_->mark_not_reached(done, [this] { answer_busy(); });
  ProgressBar1->hide();  // also when the rows' findings were shown with it busy
  summary_ = [this, summary = std::move(summary), done, total] {
    const QString stopped = stopped_text(done, total, texts_);
    return stopped.isEmpty() ? summary() : summary() + ' ' + stopped;
  };
  lbl_summary->setText(summary_());
  filter_->refresh();
  // The summary may have taken a line from the list: the last row done
  // stays in view.
  if (ListView1->currentIndex().isValid()) ListView1->scrollTo(ListView1->currentIndex());
  set_run_controls_enabled(true);
  // Disabling the buttons moved the focus on to Close, where the next Space
  // would end the program and lose the list: it goes back to the button that
  // began the walk, so that a second Space after a preview previews again
  // (never Start, which would begin a real run).
  (focus && focus->isEnabled() ? focus : Button2)->setFocus();
  running_ = false;
  if (close_requested_) close();
}

void Tfrm_main::Button2Click() {
  if (running_) return;
  const auto destination = usable_destination(/*writing=*/true);
  if (!destination) return;
  std::optional<DuplicatesAside> aside;
  if (!usable_aside(aside)) return;
  // A run keeps its journal, so that it can be undone; without one it goes
  // ahead only when the user says so.
  std::optional<RunJournal> journal;
  try {
    std::vector<std::string> listed;
    listed.reserve(file_list_->size());
    for (std::size_t i = 0; i < file_list_->size(); ++i) listed.push_back(file_list_->path(i));
    // The folders rows were found in, whole: emptied folders below them may go.
    for (const std::string& root : file_list_->roots()) {
      listed.push_back(with_trailing_separator(root));
    }
    journal.emplace(paths_.runs_folder, *destination, settings_, source_folders(listed),
                    aside ? aside->folder : std::string());
  } catch (const JournalError& e) {
    if (!dialogs_->ask(
            this, QStringLiteral("Kestrune"),
            text_of(texts_, LangKey::MsgNoJournalAsk).arg(QString::fromStdString(e.what())))) {
      return;
    }
  }
  // "Undo last run" must not offer an earlier run in place of this one.
  last_run_unjournaled_ = !journal;
  begin_walk();
  run_summary_ = {};
  QString error;
  try {
    run_sorting_journaled(*this, *MusicInfo, *destination, settings_, journal ? &*journal : nullptr,
                          aside ? &*aside : nullptr);
  } catch (const std::exception& e) {
    ProgressBar1->hide();
    error = QString::fromStdString(e.what());
  }
  if (error.isEmpty() && journal && journal->broken()) {
    error = text_of(texts_, LangKey::MsgJournalStop).arg(QString::fromStdString(journal->error()));
  } else if (!error.isEmpty()) {
    error = text_of(texts_, LangKey::MsgRunStopped).arg(error);
  }
  journal.reset();  // flushed and closed before the undo button looks for it
  const RunSummary counted = run_summary_;
  end_walk([this, counted] { return run_summary(counted, texts_); }, Button2);
  if (!error.isEmpty()) dialogs_->show_error(this, QStringLiteral("Kestrune"), error);
}

void Tfrm_main::btn_undoClick() {
  if (running_) return;
  const UndoChoice run = latest_undoable(paths_.runs_folder);
  if (run.kind == UndoChoice::Kind::Busy) {
    // A run of the command-line tool (or an undo) still going: nothing older instead.
    dialogs_->show_error(
        this, QStringLiteral("Kestrune"),
        text_of(texts_, LangKey::MsgUndoBusy).arg(QString::fromStdString(run.run.name)));
    return update_undo_button();
  }
  if (!run) return update_undo_button();
  // The question names what the undo would do, found without changing anything.
  // A destination that is not there (a stick mounted at another place now) is
  // undone from the folder the user names instead.
  UndoReport plan;
  std::string destination_now;
  for (;;) {
    try {
      plan = undo_run(run->path, paths_.runs_folder, /*dry_run=*/true, {}, destination_now);
      break;
    } catch (const JournalBusy&) {
      dialogs_->show_error(
          this, QStringLiteral("Kestrune"),
          text_of(texts_, LangKey::MsgUndoBusy).arg(QString::fromStdString(run->name)));
      return update_undo_button();
    } catch (const DestinationMissing& e) {
      if (!dialogs_->ask(
              this, QStringLiteral("Kestrune"),
              text_of(texts_, LangKey::MsgUndoNotThere).arg(from_bytes(e.destination())))) {
        return;
      }
      const auto folder = dialogs_->choose_folder(this, e.destination());
      if (!folder) return;
      destination_now = *folder;
    } catch (const JournalError& e) {
      dialogs_->show_error(
          this, QStringLiteral("Kestrune"),
          text_of(texts_, LangKey::MsgRunStopped).arg(QString::fromStdString(e.what())));
      return;
    }
  }
  // Asked of the place the run is undone from.
  RunListing asked = run.run;
  if (!destination_now.empty()) asked.header.destination = with_trailing_separator(destination_now);
  if (!dialogs_->ask(this, QStringLiteral("Kestrune"), undo_question(asked, plan))) return;
  // The rows of the list that name the run's sources show what became of them.
  std::unordered_map<std::string, std::vector<std::size_t>> rows;
  for (std::size_t i = 0; i < file_list_->size(); ++i) rows[file_list_->path(i)].push_back(i);
  begin_walk();
  btn_stop->setEnabled(false);  // an undo is not stopped half way
  act_stop->setEnabled(false);
  const std::size_t below =
      with_trailing_separator(destination_now.empty() ? run->header.destination : destination_now)
          .size();
  progress_start(plan.items.size());
  UndoReport report;
  QString error;
  try {
    report = undo_run(
        run->path, paths_.runs_folder, /*dry_run=*/false,
        [&](const UndoItem& item, std::size_t index, std::size_t) {
          if (const auto it = rows.find(item.entry.source); it != rows.end()) {
            for (std::size_t row : it->second) {
              file_list_->set_outcome(row, RowOutcome::undone(item, below));
            }
          }
          walk_done_ = index + 1;
          ProgressBar1->setValue(static_cast<int>(walk_done_));
          process_events();
        },
        destination_now);
    if (!report.journal_error.empty()) {
      error =
          text_of(texts_, LangKey::MsgRunStopped).arg(QString::fromStdString(report.journal_error));
    } else if (!report.complete) {
      error = text_of(texts_, LangKey::MsgUndoPartly);
    }
  } catch (const JournalBusy&) {
    error = text_of(texts_, LangKey::MsgUndoBusy).arg(QString::fromStdString(run->name));
  } catch (const JournalError& e) {
    error = text_of(texts_, LangKey::MsgUndoNoJournal).arg(QString::fromStdString(e.what()));
  }
  walk_done_ = walk_total_;  // an undo is not stopped: no "stopped after" line
  progress_end();
  end_walk([this, report] { return undo_summary(report, texts_); }, btn_undo);
  if (!error.isEmpty()) dialogs_->show_error(this, QStringLiteral("Kestrune"), error);
}

QString Tfrm_main::undo_question(const RunListing& run, const UndoReport& plan) const {
  std::size_t files = 0;
  for (const UndoItem& item : plan.items) files += item.entry.state == JournalEntry::State::Done;
  // When: the time of day, and the date too unless it was today.
  QDateTime started = QDateTime::fromString(QString::fromStdString(run.header.time), Qt::ISODate);
  QString when;
  if (started.isValid()) {
    started = started.toLocalTime();
    when = started.toString(QStringLiteral("HH:mm"));
    if (started.date() != QDate::currentDate()) {
      when = QLocale(text_of(texts_, LangKey::LangCode))
                 .toString(started.date(), QLocale::ShortFormat) +
             ' ' + when;
    }
  }
  const LangKey asked = run.header.mode == "move" ? LangKey::UndoAskMove : LangKey::UndoAskCopy;
  QString question = plural(texts_, asked, files, {from_bytes(run.header.destination), when});
  const auto would = [&](UndoAction a) { return plan.count(a, UndoOutcome::Undone); };
  const std::size_t back = would(UndoAction::MoveBack) + would(UndoAction::Relink) +
                           would(UndoAction::MoveLinkAgain) + would(UndoAction::CopyAgain);
  const std::size_t stay = plan.count(UndoOutcome::NotUndone) + plan.count(UndoOutcome::Failed);
  if (back > 0) question += ' ' + plural(texts_, LangKey::UndoAskBack, back);
  if (const auto removed = would(UndoAction::RemoveCopy)) {
    question += ' ' + plural(texts_, LangKey::UndoAskRemove, removed);
  }
  if (stay > 0) question += ' ' + plural(texts_, LangKey::UndoAskStay, stay);
  // The box shows another destination: the user may have meant a run into that one.
  if (!settings_.Dest_Path.empty() && with_trailing_separator(settings_.Dest_Path) !=
                                          with_trailing_separator(run.header.destination)) {
    question +=
        ' ' + text_of(texts_, LangKey::UndoAskElsewhere).arg(from_bytes(settings_.Dest_Path));
  }
  return question;
}

void Tfrm_main::btn_previewClick() {
  if (running_) return;
  const auto destination = usable_destination(/*writing=*/false);
  if (!destination) return;
  std::optional<DuplicatesAside> aside;
  if (!usable_aside(aside)) return;
  begin_walk();
  QString error;
  std::function<QString()> summary = [] { return QString(); };
  try {
    SortingPlan plan =
        plan_sorting(*this, *MusicInfo, *destination, settings_, aside ? &*aside : nullptr);
    const PlanSummary counted = summarize(plan);
    PreviewFacts facts;
    facts.name_case = plan.name_case;
    facts.windows_names = plan.windows_names;
    facts.copy = settings_.CopyFiles;
    facts.unwritable = plan.unwritable;
    // The patterns as the preview ended (the rows follow them as they were at
    // each row's turn); a placeholder that stands for nothing is most likely
    // a slip of the keyboard.
    if (uses_album_folder(settings_)) {
      facts.album_unknown =
          unknown_placeholders(settings_.FormatString, false, settings_.KeepAlbums);
    }
    if (settings_.ChangeFileName) {
      facts.name_unknown =
          unknown_placeholders(settings_.FormatFileName, true, settings_.KeepAlbums);
    }
    file_list_->set_plan(std::move(plan), [this] { answer_busy(); });
    summary = [this, counted, facts] { return preview_summary(counted, facts, texts_); };
  } catch (const std::exception& e) {
    ProgressBar1->hide();
    error = QString::fromStdString(e.what());
  }
  end_walk(summary, btn_preview);
  if (!error.isEmpty()) {
    dialogs_->show_error(this, QStringLiteral("Kestrune"),
                         text_of(texts_, LangKey::MsgRunStopped).arg(error));
  }
}

void Tfrm_main::btn_stopClick() {
  if (running_) stop_requested_ = true;
}

void Tfrm_main::chk_attentionClick(bool checked) { filter_->set_only_attention(checked); }

void Tfrm_main::remove_selected_rows() {
  if (running_) return;  // the run needs the rows it counted
  std::vector<std::size_t> rows;
  for (const QModelIndex& index : ListView1->selectionModel()->selectedRows()) {
    rows.push_back(static_cast<std::size_t>(filter_->mapToSource(index).row()));
  }
  file_list_->remove_rows(std::move(rows));
}

void Tfrm_main::add_dropped_paths(const std::vector<std::string>& paths) {
  if (running_) return;
  // Folders are scanned as Add dir scans them, files listed as Add files
  // lists them, in the order they were dropped: files next to each other as
  // one batch, each folder as one with itself as the root of its rows.
  ScanList.clear();
  stop_requested_ = false;
  answered_.start();
  std::vector<FileListModel::Batch> batches;
  std::vector<std::string> files;
  std::size_t found = 0;
  bool whole = true;
  for (const std::string& path : paths) {
    if (!is_directory(path)) {
      files.push_back(path);
      continue;
    }
    if (!files.empty()) {
      found += files.size();
      batches.push_back({std::exchange(files, {}), std::string()});
    }
    whole = ScanFolder(scan_mask_for(path), ScanList, settings_.MoreFormats,
                       [&] { return listing_goes_on(found + ScanList.size()); });
    if (!whole) break;
    found += ScanList.size();
    batches.push_back({std::exchange(ScanList, {}), path});
  }
  if (!files.empty()) batches.push_back({std::move(files), std::string()});
  if (list_batches(std::move(batches), whole) == 0 && !stop_requested_) {
    statusBar()->showMessage(text_of(texts_, LangKey::NoMusicDropped));
  }
}

bool Tfrm_main::listing_goes_on(std::size_t found, bool now) {
  if (!(now && listing_) && answered_.elapsed() < answer_interval_) return !stop_requested_;
  if (!listing_) {
    // Long enough to be seen: the window is busy until the files are listed.
    // Stop (or closing the window) ends the scan, and none of its files is
    // listed.
    focus_before_listing_ = QApplication::focusWidget();
    running_ = listing_ = true;
    close_requested_ = false;
    set_run_controls_enabled(false);
    ProgressBar1->setRange(0, 0);  // how many files there are is not known yet
    ProgressBar1->show();
  }
  lbl_count->setText(text_of(texts_, LangKey::FileCount).arg(file_list_->size() + found));
  process_events();
  return !stop_requested_;
}

std::size_t Tfrm_main::list_batches(std::vector<FileListModel::Batch> batches, bool whole) {
  const std::size_t before = file_list_->size();
  std::size_t found = 0;
  for (const auto& b : batches) found += b.paths.size();
  if (whole) {
    // Taking the rows in keeps the view busy for a while: the window answers
    // just before, and lets the view lay them out apart from their insertion.
    file_list_->append_batches(std::move(batches),
                               [&](bool inserting) { return listing_goes_on(found, inserting); });
  }
  if (listing_) {
    process_events();
    running_ = listing_ = false;
    ProgressBar1->hide();
    set_run_controls_enabled(true);
    if (focus_before_listing_ && focus_before_listing_->isEnabled()) {
      focus_before_listing_->setFocus();
    }
    show_row_count();
    // The rows came in while the window was busy: what was said about the
    // list before no longer holds.
    if (file_list_->size() != before) list_changed();
    if (close_requested_) close();
  }
  return file_list_->size() - before;
}

void Tfrm_main::Button3Click() { close(); }

void Tfrm_main::Button4Click() {
  if (running_) return;
  auto files = dialogs_->choose_files(this, music_file_filters(settings_.MoreFormats));
  if (!files) return;
  file_list_->append_paths(std::move(*files));
}

void Tfrm_main::Button5Click() { file_list_->clear(); }

void Tfrm_main::Button6Click() {
  if (running_) return;
  ScanList.clear();
  const auto folder = dialogs_->choose_folder(this, last_scan_folder_);
  if (!folder || folder->empty()) return;  // an empty path counts as cancelled
  last_scan_folder_ = *folder;
  stop_requested_ = false;
  answered_.start();
  const bool whole = ScanFolder(scan_mask_for(*folder), ScanList, settings_.MoreFormats,
                                [&] { return listing_goes_on(ScanList.size()); });
  if (whole && ScanList.empty()) {
    statusBar()->showMessage(text_of(texts_, LangKey::NoMusicIn).arg(from_bytes(*folder)));
  }
  // The list takes the paths over: they are not kept twice.
  std::vector<FileListModel::Batch> batches;
  batches.push_back({std::exchange(ScanList, {}), *folder});
  list_batches(std::move(batches), whole);
}

void Tfrm_main::cmb_folderChange(int index) {
  settings_.FolderIndex = index;
  show_subfolder_choice();
}

void Tfrm_main::cmb_subfolderChange(int index) { settings_.SubFolderIndex = index; }

void Tfrm_main::edt_formatChange(const QString& text) {
  settings_.FormatString = text.toStdString();
}

void Tfrm_main::edt_filenameChange(const QString& text) {
  settings_.FormatFileName = text.toStdString();
}

void Tfrm_main::chk_copyClick(bool checked) {
  settings_.CopyFiles = checked;
  show_aside_choice();
  apply_tooltips();  // Start's says copy or move
}

void Tfrm_main::chk_filenameClick(bool checked) { settings_.ChangeFileName = checked; }

// The record reads the new formats from the next file on, also during a run.
void Tfrm_main::chk_moreformatsClick(bool checked) {
  settings_.MoreFormats = checked;
  if (MusicInfo) MusicInfo->MoreFormats = checked;
}

// Both take effect from the next file on, also during a run.
void Tfrm_main::chk_winnamesClick(bool checked) { settings_.WindowsNames = checked; }

void Tfrm_main::chk_existingClick(bool checked) { settings_.MatchExisting = checked; }

void Tfrm_main::chk_finddupsClick(bool checked) { settings_.FindDuplicates = checked; }

// Ticked without a folder chosen, the box asks for one; without one it
// stays clear. A run takes the choice at its start.
void Tfrm_main::chk_movedupsClick(bool checked) {
  if (checked && !is_directory(settings_.DuplicatesFolder)) btn_dupdirClick();
  if (checked && !is_directory(settings_.DuplicatesFolder)) checked = false;
  chk_movedups->setChecked(checked);
  settings_.MoveDuplicates = checked;
}

void Tfrm_main::btn_dupdirClick() {
  const auto folder = dialogs_->choose_folder(
      this, settings_.DuplicatesFolder.empty() ? settings_.Dest_Path : settings_.DuplicatesFolder);
  if (!folder || folder->empty()) return;  // an empty path counts as cancelled
  settings_.DuplicatesFolder = with_trailing_separator(*folder);
  edt_dupdir->setText(from_bytes(settings_.DuplicatesFolder));
}

// Each takes effect from the next run on (the album rule needs the whole list
// before its first file); "The" last from the next file on.
void Tfrm_main::chk_albumsClick(bool checked) {
  settings_.KeepAlbums = checked;
  edt_various->setEnabled(checked);
}

void Tfrm_main::edt_variousChange(const QString& text) {
  settings_.VariousArtists = text.toStdString();
}

void Tfrm_main::chk_thelastClick(bool checked) { settings_.TheLast = checked; }

void Tfrm_main::chk_pruneClick(bool checked) { settings_.PruneSources = checked; }

void Tfrm_main::chk_companionsClick(bool checked) {
  settings_.Companions = checked;
  edt_companions->setEnabled(checked);
}

void Tfrm_main::edt_companionsChange(const QString& text) {
  settings_.CompanionNames = text.toStdString();
}

void Tfrm_main::cbx_langChange(int index) {
  settings_.LangIndex = index;
  settings_.LangName = cbx_lang->itemData(index).toByteArray().toStdString();
  texts_ = LoadLanguage(paths_.lang_folder, settings_.LangName);
  ApplyLanguage();
}

void Tfrm_main::set_run_controls_enabled(bool enabled) {
  for (QPushButton* b : {Button2, Button4, Button6, Button5, btn_preview}) b->setEnabled(enabled);
  for (QAction* a : {act_start, act_addfiles, act_adddir, act_clear, act_preview}) {
    a->setEnabled(enabled);
  }
  btn_stop->setEnabled(!enabled);
  act_stop->setEnabled(!enabled);
  ListView1->set_editable(enabled);
  btn_undo->setEnabled(enabled && undo_available());
  act_undo->setEnabled(btn_undo->isEnabled());
}

void Tfrm_main::update_undo_button() {
  btn_undo->setEnabled(!running_ && undo_available());
  act_undo->setEnabled(btn_undo->isEnabled());
}

bool Tfrm_main::undo_available() const {
  return !last_run_unjournaled_ &&
         latest_undoable(paths_.runs_folder).kind != UndoChoice::Kind::Nothing;
}

void Tfrm_main::show_row_count() {
  lbl_count->setText(text_of(texts_, LangKey::FileCount).arg(file_list_->size()));
}

void Tfrm_main::show_progress_text() {
  ProgressBar1->setFormat(text_of(texts_, LangKey::Progress).arg(walk_done_).arg(walk_total_));
}

std::size_t Tfrm_main::row_count() const { return file_list_->size(); }

std::string Tfrm_main::row_path(std::size_t row) const { return file_list_->path(row); }

void Tfrm_main::set_row_status(std::size_t row, const std::string& status) {
  file_list_->set_status(row, status);
}

void Tfrm_main::progress_start(std::size_t maximum) {
  walk_total_ = maximum;
  walk_done_ = 0;
  show_progress_text();
  ProgressBar1->setRange(0, static_cast<int>(maximum));
  ProgressBar1->setValue(0);
  ProgressBar1->show();
}

void Tfrm_main::progress_set(std::size_t position) {
  walk_done_ = position;
  // The bar, its text ("n of N") and the view follow a few times a second
  // and at the last row: drawn at every row, the bar alone would cost a run
  // over a hundred thousand files more than all its other window work.
  if (view_followed_.isValid() && view_followed_.elapsed() < kFollowMilliseconds &&
      position != walk_total_) {
    return;
  }
  view_followed_.start();
  show_progress_text();
  ProgressBar1->setValue(static_cast<int>(position));
  const QModelIndex row = file_list_->index(static_cast<int>(position) - 1, 0);
  const QModelIndex shown = filter_->mapFromSource(row);
  if (!shown.isValid()) return;  // filtered out
  ListView1->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::NoUpdate);
  ListView1->scrollTo(shown);
}

void Tfrm_main::progress_end() { ProgressBar1->hide(); }

void Tfrm_main::progress_busy() {
  ProgressBar1->setRange(0, 0);
  ProgressBar1->show();
}

void Tfrm_main::answer_busy() {
  if (answered_.elapsed() < answer_interval_) return;
  progress_busy();
  process_events();
}

void Tfrm_main::process_events() {
  QCoreApplication::processEvents();
  answered_.start();
}

void Tfrm_main::row_placed(std::size_t row, const PlaceResult& result) {
  run_summary_.add(result);
  file_list_->set_outcome(row, RowOutcome::done(result, result.below_destination));
}

std::string Tfrm_main::row_root(std::size_t row) const { return file_list_->root(row); }

// Told on the folder's last row that the run reached.
void Tfrm_main::folder_done(const FolderAfter& folder) {
  const std::vector<PlanNote> notes = notes_of(folder);
  run_summary_.add(notes);
  for (auto row = folder.rows.rbegin(); row != folder.rows.rend(); ++row) {
    if (file_list_->add_after(*row, notes)) break;
  }
}

}  // namespace kestrune
