// The language list and the reading of language files, including the files
// shipped with the program.

#include "app/language.h"

#include <QDir>
#include <QObject>
#include <QStringDecoder>
#include <QTest>
#include <algorithm>

#include "platform/ini_file.h"
#include "support/test_support.h"

using namespace kestrune;
using namespace kestrune::test;

// Checks the language list and the text lookup against small files written into a temporary
// folder, then against the files in the source tree's lang folder. ListLanguages yields names and
// LoadLanguage takes a folder and a name, so the first test feeds listed names back into the
// loader. Qt Test runs the private slots in the order declared and calls a slot ending in _data
// first, to fill the rows for its partner. No slot relies on what an earlier one left behind.
// run_language_tests needs the application object that main makes first.
class LanguageTest : public QObject {
  Q_OBJECT

 private slots:
  void list_skips_english_and_cuts_the_extension_in_any_case();
  void missing_folder_is_created_and_lists_nothing();
  void load_falls_back_key_by_key_and_file_by_file();
  void windows_1252_text_is_converted();
  void shipped_files_hold_every_key_data();
  void shipped_files_hold_every_key();
  void installed_folder_is_found_when_none_is_beside_the_program();
};

void LanguageTest::list_skips_english_and_cuts_the_extension_in_any_case() {
  TempDir dir;
  // Two names survive of the five: english.lng is left out of the list, notes.txt has another
  // extension, and .lng has no name in front of its extension.
  for (const char* name : {"english.lng", "Deutsch.lng", "Francais.LNG", "notes.txt", ".lng"}) {
    write_file(dir / name, "[General]\n");
  }
  make_dirs(dir / "Folder.lng");  // a folder is not a language
  const std::vector<std::string> expected = {"Deutsch", "Francais"};
  QCOMPARE(ListLanguages(dir.path()), expected);

  // Each listed name finds its file again, whatever the case of its letters.
  write_file(dir / "Francais.LNG", "[General]\nStartWork=D\xc3\xa9marrer\n");
  // The load below asks for "English" while the file is english.lng, so an exact match of the file
  // name would miss it where the file system tells case apart.
  write_file(dir / "english.lng", "[General]\nStartWork=Go\n");
  QCOMPARE(LoadLanguage(dir.path(), "Francais")[LangKey::StartWork], std::string("Démarrer"));
  QCOMPARE(LoadLanguage(dir.path(), "English")[LangKey::StartWork], std::string("Go"));
}

void LanguageTest::missing_folder_is_created_and_lists_nothing() {
  TempDir dir;
  QVERIFY(ListLanguages(dir / "lang").empty());
  QVERIFY(exists(dir / "lang"));
}

void LanguageTest::load_falls_back_key_by_key_and_file_by_file() {
  TempDir dir;
  // Section in lower case, one key only.
  write_file(dir / "Kurz.lng", "[general]\nStartWork=Los\nSourceFiles=Quellen\n");
  // CloseProg is Quit here, yet Kurz must show Close: a key missing from a found file does not
  // borrow from English.lng.
  write_file(dir / "English.lng", "[General]\nCloseProg=Quit\n");

  const LanguageTexts kurz = LoadLanguage(dir.path(), "Kurz");
  QCOMPARE(kurz[LangKey::StartWork], std::string("Los"));
  QCOMPARE(kurz[LangKey::SourceFiles], std::string("Quellen"));
  QCOMPARE(kurz[LangKey::CloseProg], std::string("Close"));  // missing key: built-in text
  QCOMPARE(kurz[LangKey::Description1], std::string());

  // A name without a file, and an empty name, read English.lng.
  for (const std::string name : {"Klingon", ""}) {
    const LanguageTexts t = LoadLanguage(dir.path(), name);
    QCOMPARE(t[LangKey::CloseProg], std::string("Quit"));
    QCOMPARE(t[LangKey::StartWork], std::string("Start"));
  }
  // No English.lng either: every built-in text.
  TempDir empty;
  const LanguageTexts builtin = LoadLanguage(empty.path(), "Kurz");
  for (const auto& k : kLanguageKeys) QCOMPARE(builtin[k.id], std::string(k.default_text));
}

void LanguageTest::windows_1252_text_is_converted() {
  TempDir dir;
  // The literal is split after \xdf because a hex escape takes in the hex digits that follow, and
  // the e of "en" is one.
  write_file(dir / "Alt.lng",
             "[General]\nCloseProg=Schlie\xdf"
             "en\n");  // 0xDF is sharp s
  QCOMPARE(LoadLanguage(dir.path(), "Alt")[LangKey::CloseProg], std::string("Schließen"));
}

void LanguageTest::shipped_files_hold_every_key_data() {
  QTest::addColumn<QString>("file");
  const QStringList files =
      QDir(QString::fromStdString(source_path("lang"))).entryList({"*.lng"}, QDir::Files);
  QVERIFY(files.size() >= 7);  // English and at least six others
  for (const QString& file : files) QTest::newRow(file.toUtf8().constData()) << file;
}

void LanguageTest::shipped_files_hold_every_key() {
  QFETCH(QString, file);
  const std::string path = source_path("lang/" + file.toStdString());
  // Written as UTF-8, so no reader falls back to Windows-1252.
  QStringDecoder utf8(QStringDecoder::Utf8);
  // The decoder converts when its result is assigned to a QString, so hasError tells something
  // only after this line.
  const QString decoded = utf8(QByteArray::fromStdString(read_file(path)));
  QVERIFY(!utf8.hasError());
  QVERIFY(!decoded.isEmpty());
  const IniFile ini(path);
  const bool english = file == "English.lng";
  for (const auto& k : kLanguageKeys) {
    const auto value = ini.read_string(k.section, k.key);
    QVERIFY2(value && !value->empty(), k.key);
    const bool description = k.id == LangKey::Description1 || k.id == LangKey::Description2;
    if (english && !description) QCOMPARE(*value, std::string(k.default_text));
  }
  // Together with the loop above, which finds each known key filled, the equal count rules out
  // extra entries.
  QCOMPARE(ini.section_entries("General").size(), kLanguageKeys.size());
}

void LanguageTest::installed_folder_is_found_when_none_is_beside_the_program() {
  TempDir prefix;
  make_dirs(prefix / "bin");
  const std::string program = prefix / "bin/kestrune";
  QCOMPARE(find_lang_folder(program), prefix / "bin/lang");  // neither exists yet
  make_dirs(prefix / "share/kestrune/lang");
  // The path is compared as text, so the ".." has to stay in it.
  QCOMPARE(find_lang_folder(program), prefix / "bin/../share/kestrune/lang");
  make_dirs(prefix / "bin/lang");
  QCOMPARE(find_lang_folder(program), prefix / "bin/lang");
}

int run_language_tests(int argc, char** argv) {
  LanguageTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "language_test.moc"
