// Every real file under samples/ is read by the music info record and compared
// with what an independent reader reported for it (tests/fixtures/expected/).
// An expected-values file names the sample by its path below samples/ and holds
// only the fields that independent reader could tell. Files without record
// values (formats the record does not read yet) serve the reader tests alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "musicinfo/music_info.h"
#include "support/file_cases.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> expected_files() {
  std::vector<std::string> out;
  const fs::path dir = test::source_path("tests/fixtures/expected");
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || e.path().extension() != ".json") continue;
    std::ifstream in(e.path());
    if (nlohmann::json::parse(in).contains("values")) out.push_back(e.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

class RealFile : public testing::TestWithParam<std::string> {};

TEST_P(RealFile, ReadsWhatAnIndependentReaderReports) {
  std::ifstream in(GetParam());
  const auto expected = nlohmann::json::parse(in);
  const std::string sample =
      test::source_path("samples/" + expected.at("sample").get<std::string>());
  ASSERT_TRUE(test::exists(sample)) << sample;

  Tmusicinfo info;
  // Files of the formats behind the MoreFormats setting are read with it on.
  info.MoreFormats = expected.value("more_formats", false);
  const bool result = info.Read(sample);
  const auto& values = expected.at("values");
  for (const RecordText& t : kRecordTexts) {
    if (values.contains(t.name)) {
      EXPECT_EQ(info.*t.field, values[t.name].get<std::string>()) << t.name;
    }
  }
  if (values.contains("DurationSeconds")) {
    EXPECT_EQ(info.DurationSeconds, values["DurationSeconds"].get<int>());
  }
  if (values.contains("Compilation")) {
    EXPECT_EQ(info.Compilation, values["Compilation"].get<bool>());
  }
  if (values.contains("TagFound")) {
    EXPECT_EQ(info.TagFound, values["TagFound"].get<bool>());
  }
  if (values.contains("Result")) {
    EXPECT_EQ(result, values["Result"].get<bool>());
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, RealFile, testing::ValuesIn(expected_files()),
                         test::stem_case_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealFile);

}  // namespace
}  // namespace kestrune
