#pragma once
// Tests run once for each file of a fixture folder: the files, and the names
// GoogleTest shows for the cases.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.h"

namespace kestrune::test {

// The files directly in a folder of the source tree, sorted.
inline std::vector<std::string> files_in(std::string_view relative_folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(source_path(relative_folder))) {
    if (e.is_regular_file()) out.push_back(e.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A case's name: its file's name without the ending, with every byte that is
// neither letter nor digit as '_'.
inline std::string stem_case_name(const testing::TestParamInfo<std::string>& p) {
  std::string name = std::filesystem::path(p.param).stem().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

}  // namespace kestrune::test
