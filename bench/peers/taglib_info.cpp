// The peer for reading: TagLib's FileRef with fast audio properties, printing
// the fields kestrune-cli info prints, one JSON object a line, for every file
// named on the command line.

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

int main(int argc, char** argv) {
  std::string out;
  for (int i = 1; i < argc; ++i) {
    TagLib::FileRef f(argv[i], true, TagLib::AudioProperties::Fast);
    nlohmann::json j;
    j["FileName"] = argv[i];
    if (!f.isNull() && f.tag()) {
      const TagLib::Tag* t = f.tag();
      j["Artist"] = t->artist().to8Bit(true);
      j["Title"] = t->title().to8Bit(true);
      j["Album"] = t->album().to8Bit(true);
      j["Comment"] = t->comment().to8Bit(true);
      j["Year"] = std::to_string(t->year());
      j["Genre"] = t->genre().to8Bit(true);
      j["Track"] = std::to_string(t->track());
    }
    if (!f.isNull() && f.audioProperties()) {
      const TagLib::AudioProperties* p = f.audioProperties();
      j["Bitrate"] = std::to_string(p->bitrate());
      j["SampleRate"] = std::to_string(p->sampleRate()) + " Hz";
      j["DurationSeconds"] = p->lengthInSeconds();
    }
    out = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  return 0;
}
