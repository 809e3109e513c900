#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for N seconds (default 30). Fails when any target finds a crash,
# a hang, a leak or a sanitizer report.
#   ./fuzz.sh [SECONDS] [TARGET...]     targets: id3v1 id3v2 apetag mpegaudio
#                                       oggvorbis wmafile wavfile flacfile
#                                       mp4file opusfile musicinfo placement
#                                       audiohash
#   FUZZ_PARALLEL=2 ./fuzz.sh 600       runs two targets at a time
# The corpus grows in build-fuzz/corpus/<target>, seeded from samples/, a few
# small byte cases and the files of every writer fuzz/make_seeds.py can run
# (with damaged and cut copies); findings land in build-fuzz/artifacts, logs in
# build-fuzz/logs.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

seconds=${1:-30}
shift || true
all_targets=(id3v1 id3v2 apetag mpegaudio oggvorbis wmafile wavfile flacfile mp4file opusfile musicinfo
  placement audiohash)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
parallel=${FUZZ_PARALLEL:-1}

build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTRUNE_FUZZ=ON -DKESTRUNE_GUI=OFF -DKESTRUNE_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzz_all

# Seeds: the committed samples, and small cases of each structure.
seed() {  # seed TARGET NAME PRINTF-FORMAT
  printf "$3" >"$build/corpus/$1/seed-$2"
}
for t in "${targets[@]}"; do mkdir -p "$build/corpus/$t"; done
mkdir -p "$build/artifacts" "$build/logs"
for t in "${targets[@]}"; do
  dir="$build/corpus/$t"
  case $t in
    id3v1 | id3v2 | apetag | mpegaudio) cp samples/mp3/*.mp3 "$dir/" ;;
    oggvorbis) cp samples/ogg/*.ogg "$dir/" ;;
    wmafile) cp samples/wma/*.wma "$dir/" ;;
    wavfile) cp samples/wav/*.wav "$dir/" ;;
    flacfile) cp samples/flac/*.flac samples/flac/*.oga samples/flac/*.ogg "$dir/" ;;
    mp4file) cp samples/m4a/*.m4a "$dir/" ;;
    opusfile) cp samples/opus/*.opus samples/opus/*.ogg "$dir/" ;;
    audiohash)
      # Every container, and the re-tagged, remuxed and cut copies of the pairs.
      find samples tests/fixtures/audio_pairs -type f ! -name '*.json' -exec cp {} "$dir/" \;
      ;;
    musicinfo)
      # The first byte picks the ending: 0 .mp3, 1 .ogg, 2 .wma, 3 .wav, 6 .flac,
      # 7 .opus, 8 .m4a; bit 7 turns MoreFormats on. The .ogg files of Opus and
      # FLAC go in as .ogg.
      seed_ending() {  # seed_ending BYTE FILE
        { printf "\\$(printf %03o "$1")"; cat "$2"; } >"$dir/$1-$(basename "$2")"
      }
      i=0
      for ext in mp3 ogg wma wav; do
        for f in samples/$ext/*.$ext; do seed_ending $i "$f"; done
        i=$((i + 1))
      done
      for f in samples/flac/*.flac; do seed_ending $((128 + 6)) "$f"; done
      for f in samples/opus/*.opus; do seed_ending $((128 + 7)) "$f"; done
      for f in samples/m4a/*.m4a; do seed_ending $((128 + 8)) "$f"; done
      for f in samples/opus/*.ogg samples/flac/*.ogg; do seed_ending 1 "$f"; done
      ;;
  esac
  case $t in
    id3v1) seed id3v1 tag "TAG%125s" "" ;;
    id3v2) seed id3v2 v23 'ID3\003\000\000\000\000\000\030TIT2\000\000\000\004\000\000\000abc' ;;
    apetag) seed apetag v2 'APETAGEX\320\007\000\000\040\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000' ;;
    mpegaudio) seed mpegaudio frames '\377\373\220\000%413s\377\373\220\000%413s' "" "" ;;
    oggvorbis) seed oggvorbis page 'OggS\000\002\000\000\000\000\000\000\000\000\001\000\000\000\000\000\000\000\000\000\000\000\001\036\001vorbis\000\000\000\000\002\104\254\000\000' ;;
    wmafile) seed wmafile header '\060\046\262\165\216\146\317\021\246\331\000\252\000\142\316\154\036\000\000\000\000\000\000\000\000\000\000\000\001\002' ;;
    wavfile) seed wavfile header 'RIFF\044\000\000\000WAVEfmt \020\000\000\000\001\000\001\000\104\254\000\000\210\130\001\000\002\000\020\000data\000\000\000\000' ;;
    flacfile) seed flacfile streaminfo 'fLaC\200\000\000"\020\000\020\000\000\000\016\000#(\012\304B\360\000\001X\210%16s' "" ;;
    opusfile) seed opusfile head 'OggS\000\002\000\000\000\000\000\000\000\000\001\000\000\000\000\000\000\000\000\000\000\000\001\023OpusHead\001\002\070\001\104\254\000\000\000\000\000' ;;
    mp4file) seed mp4file ilst '\000\000\000\020ftypM4A \000\000\000\000\000\000\000\100moov\000\000\000\070udta\000\000\000\060meta\000\000\000\000\000\000\000\044ilst\000\000\000\034\251nam\000\000\000\024data\000\000\000\001\000\000\000\000Tide' ;;
    musicinfo) seed musicinfo empty-txt '\005' ;;
    placement)
      # Settings bytes, then texts built of pieces (see fuzz/fuzz_placement.cpp).
      seed placement defaults '\000\001\000\001\000\000\000\003\002\003\004\002%s' "ab"
      seed placement long-dots '\001\000\001\000\001\000\002\001\015\377\003\001\023\377\003'
      seed placement rename '\000\002\001\000\001\001\000\004\002\006\002\007\002\000'
      ;;
  esac
done

# Varied real-world seeds: every writer installed, every tag kind, damaged copies.
/usr/bin/python3 fuzz/make_seeds.py "$build/corpus" "${targets[@]}"

run_one() {
  local t=$1 log="$build/logs/$1.log"
  if "$build/fuzz/fuzz_$t" "$build/corpus/$t" -max_total_time="$seconds" -rss_limit_mb=2048 \
    -timeout=10 -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
    >"$log" 2>&1; then
    echo "fuzz_$t: ok, $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')" \
      "executions, last status: $(grep -E '^#[0-9]+' "$log" | tail -1)"
  else
    echo "fuzz_$t: FAILED, see $log"
    grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -5
    return 1
  fi
}
export -f run_one
export build seconds
# The input file of each target lives in memory when it can: disk writes would
# set the pace.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one {}'
