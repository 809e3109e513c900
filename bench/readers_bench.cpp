// One benchmark per reader: its Read on a sample file of the collection in
// samples/, and the music info record's Read for each format. A slower figure
// here after a change is a regression to look into.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "formats/APEtag.h"
#include "formats/FLACfile.h"
#include "formats/ID3v1.h"
#include "formats/ID3v2.h"
#include "formats/MP4file.h"
#include "formats/MPEGaudio.h"
#include "formats/OggVorbis.h"
#include "formats/Opusfile.h"
#include "formats/WAVfile.h"
#include "formats/WMAfile.h"
#include "musicinfo/music_info.h"

namespace {

std::string sample(const char* path) { return std::string(KESTRUNE_SOURCE_DIR "/samples/") + path; }

// Reads one file again and again with one reader instance, as a run does.
template <class Reader>
void read_file(benchmark::State& state, const char* path) {
  const std::string file = sample(path);
  if (std::FILE* f = std::fopen(file.c_str(), "rb")) {
    std::fclose(f);
  } else {
    state.SkipWithError(("cannot open " + file).c_str());
    return;
  }
  Reader reader;
  for (auto _ : state) {
    benchmark::DoNotOptimize(reader.Read(file));
  }
  state.SetItemsProcessed(state.iterations());
}

template <class Reader>
void add(const char* name, const char* path) {
  benchmark::RegisterBenchmark(name, read_file<Reader>, path);
}

// The record with the MoreFormats setting on, for the FLAC, Opus and M4A branches.
struct MoreFormatsRecord : kestrune::Tmusicinfo {
  MoreFormatsRecord() { MoreFormats = true; }
};

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrune;
  add<TMPEGaudio>("MPEGaudio/vbr_xing", "mp3/vbr_xing_id3v24_utf8.mp3");
  add<TMPEGaudio>("MPEGaudio/cbr", "mp3/cbr128_id3v23_utf16.mp3");
  add<TID3v1>("ID3v1", "mp3/cbr96_id3v11_only.mp3");
  add<TID3v2>("ID3v2/v23_utf16", "mp3/cbr128_id3v23_utf16.mp3");
  add<TID3v2>("ID3v2/v24_utf8", "mp3/vbr_xing_id3v24_utf8.mp3");
  add<TAPEtag>("APEtag", "mp3/cbr112_ape_before_id3v1.mp3");
  add<TOggVorbis>("OggVorbis", "ogg/ines_calloway-paper_boats.ogg");
  add<TWMAfile>("WMAfile", "wma/marla_quist-tide_pools.wma");
  add<TWAVfile>("WAVfile", "wav/tone_stereo16_44100.wav");
  add<TFLACfile>("FLACfile/picture", "flac/aurelie_fontaine-les_quais.flac");
  add<TFLACfile>("FLACfile/id3v2_in_front", "flac/tomas_brandvold-isfjord.flac");
  add<TMP4file>("MP4file/moov_first", "m4a/jonas_ekdahl-morning_ferry.m4a");
  add<TMP4file>("MP4file/moov_last_cover", "m4a/sunniva_aas-lysglimt.m4a");
  add<TMP4file>("MP4file/alac", "m4a/nadia_rahman-tidewater.m4a");
  add<TOpusfile>("Opusfile/cover", "opus/linnea_berg-vinterljus.opus");
  add<TOpusfile>("Opusfile/ffmpeg", "opus/kasper_holm-morgenrode.opus");
  add<TFLACfile>("FLACfile/in_ogg", "flac/oggflac_eira_lund-havbris.oga");
  add<Tmusicinfo>("musicinfo/mp3_id3v2", "mp3/cbr128_id3v23_utf16.mp3");
  add<Tmusicinfo>("musicinfo/mp3_id3v1", "mp3/cbr96_id3v11_only.mp3");
  add<Tmusicinfo>("musicinfo/ogg", "ogg/ines_calloway-paper_boats.ogg");
  add<Tmusicinfo>("musicinfo/wma", "wma/marla_quist-tide_pools.wma");
  add<Tmusicinfo>("musicinfo/wav", "wav/tone_stereo16_44100.wav");
  add<MoreFormatsRecord>("musicinfo/flac", "flac/aurelie_fontaine-les_quais.flac");
  add<MoreFormatsRecord>("musicinfo/opus", "opus/linnea_berg-vinterljus.opus");
  add<MoreFormatsRecord>("musicinfo/m4a", "m4a/jonas_ekdahl-morning_ferry.m4a");
  add<Tmusicinfo>("musicinfo/ogg_opus", "opus/ilse_vos-nachtrit.ogg");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
