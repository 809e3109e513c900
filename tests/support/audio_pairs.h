#pragma once
// The pairs of real files made by tests/fixtures/make_audio_pairs.py:
// re-tagged, remuxed, re-encoded and cut-short copies, with pairs.json
// telling which hold the same audio (as ffmpeg's MD5 of the audio packets
// says) and how many audio bytes ffprobe counts in each file.

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace kestrune::test {

inline const nlohmann::json& audio_pairs_table() {
  static const nlohmann::json table = [] {
    std::ifstream in(source_path("tests/fixtures/audio_pairs/pairs.json"));
    return in ? nlohmann::json::parse(in) : nlohmann::json::object();
  }();
  return table;
}

inline std::string audio_pair_file(const std::string& name) {
  return source_path("tests/fixtures/audio_pairs/" + name);
}

struct AudioPair {
  std::string a, b, how;
  bool same = false;
};

inline std::vector<AudioPair> audio_pairs() {
  std::vector<AudioPair> out;
  for (const auto& p : audio_pairs_table().value("pairs", nlohmann::json::array())) {
    out.push_back({p.at("a"), p.at("b"), p.at("how"), p.at("same")});
  }
  return out;
}

}  // namespace kestrune::test
