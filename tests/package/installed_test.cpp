// The program as `cmake --install` lays it out (the prefix is given by CTest): the
// lookups the running program makes from its own path find the installed files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/language.h"
#include "settings/settings.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

std::string installed_prefix() {
  const char* prefix = std::getenv("KESTRUNE_INSTALL_PREFIX");
  return prefix ? prefix : "";
}

TEST(InstalledProgram, FindsItsLanguageFilesInTheDataFolder) {
  const std::string prefix = installed_prefix();
  ASSERT_FALSE(prefix.empty()) << "KESTRUNE_INSTALL_PREFIX names no installation";
  const std::string program = prefix + "/bin/kestrune";
  ASSERT_TRUE(test::exists(program));

  const std::string folder = find_lang_folder(program);
  EXPECT_EQ(folder, prefix + "/bin/../share/kestrune/lang");
  // Every shipped language is there, and a file's texts are read from it.
  const std::string shipped = test::source_path("lang");
  EXPECT_EQ(ListLanguages(folder), ListLanguages(shipped));
  const LanguageTexts german = LoadLanguage(folder, "Deutsch");
  const LanguageTexts from_source = LoadLanguage(shipped, "Deutsch");
  const LanguageTexts english;
  bool translated = false;
  for (const auto& k : kLanguageKeys) {
    EXPECT_EQ(german[k.id], from_source[k.id]) << k.key;
    translated = translated || german[k.id] != english[k.id];
  }
  EXPECT_TRUE(translated) << "the English texts, not the German ones";
}

TEST(InstalledProgram, KeepsItsSettingsInTheConfigurationFolder) {
  const std::string prefix = installed_prefix();
  ASSERT_FALSE(prefix.empty()) << "KESTRUNE_INSTALL_PREFIX names no installation";
  test::TempDir config;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  // The prefix is writable (a folder of the build), as /usr/bin is for root.
  const std::string path = settings_file_path(prefix + "/bin/kestrune");
  if (saved) {
    ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  EXPECT_EQ(path, config / "kestrune/kestrune.ini");
}

}  // namespace
}  // namespace kestrune
