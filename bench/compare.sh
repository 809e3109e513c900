#!/usr/bin/env bash
# Kestrune against its peers, side by side on one machine, in one run:
#   reading        kestrune-cli info  vs  TagLib (bench/peers/taglib_info); and
#                  per format of the FLAC, Opus and M4A collection (info --more-formats)
#   peak memory    kestrune-cli info on N files and on the 100,000-path tree
#   folder scan    ScanFolder (bench/scan_bench)  vs  find
#   copying        kestrune-cli sort --copy  vs  cp -rp (both keep the files' times)
#   moving         kestrune-cli sort --move  vs  find -exec mv -t
#   the journal    a copy run and a move run with their journal vs without (bench/journal_bench)
#   albums         a plan, a copy run and a move run with --album-artist vs without
#   the window     Button6Click on the 100,000-path tree; Button2Click vs the CLI
#   cold cache     reading, copying and moving again, the page cache dropped
#                  before every command (as root; skipped with the reason otherwise)
# Builds what it needs (Release, in build-bench), makes the corpus once under
# bench/out/ and prints a table of ratios.
#
# usage: bench/compare.sh [--files N] [--runs R] [--no-install] [--no-cold] [--more M] [--more-only]
#                         [--only journal|albums]
#   --files N   distinct files to read, copy and move (default 10000); the scan
#               and memory rows use a tree of max(N, 100000) paths, the rest
#               hard links to those files
#   --runs R    timed runs per command (default 5; the folder scan takes 2R)
#   --more-only only the reading rows of the FLAC, Opus and M4A collection
#   --more M    files per format in that collection (default 3000)
#   --no-cold   leave out the cold-cache rows
#   --only journal   time only the journal's rows (albums: only those of --album-artist)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
files=10000
runs=5
install=1
more=3000
more_only=0
cold=()
only=()
while [ $# -gt 0 ]; do
  case "$1" in
    --files) files="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --no-install) install=0; shift ;;
    --more) more="$2"; shift 2 ;;
    --more-only) more_only=1; shift ;;
    --no-cold) cold=(--no-cold); shift ;;
    --only) only=(--only "$2"); shift 2 ;;
    *) echo "usage: $0 [--files N] [--runs R] [--no-install] [--no-cold] [--more M] [--more-only] [--only journal|albums]" >&2; exit 2 ;;
  esac
done
tree=$(( files > 100000 ? files : 100000 ))

[ "$install" = 1 ] && "$root/scripts/install-deps.sh"

build="$root/build-bench"
gui=ON
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_BENCH=ON \
  -DKESTRUNE_GUI=$gui >/dev/null
cmake --build "$build" --target kestrune-cli scan_bench journal_bench taglib_info readers_bench \
  $( [ "$gui" = ON ] && echo window_bench ) >/dev/null

out="$root/bench/out"
mkdir -p "$out"
[ "$more_only" = 1 ] || /usr/bin/python3 "$root/bench/make_corpus" --files "$tree" --unique "$files" "$out/corpus"
/usr/bin/python3 "$root/bench/make_corpus" --more --files "$more" "$out/more"

if pgrep -f 'fuzz_' >/dev/null; then
  echo "note: fuzzing jobs are running on this machine; the figures are taken under load" >&2
fi
echo "machine: $(nproc) CPUs, $(free -h | awk '/^Mem:/ {print $2}') memory," \
  "$(lscpu | sed -n 's/^Model name: *//p' | head -1); $(date -u '+%Y-%m-%d %H:%M UTC')"
/usr/bin/python3 "$root/bench/compare.py" --bin "$build" --corpus "$out/corpus" \
  --work "$out/work" --runs "$runs" --copy-runs "$runs" --json "$out/last.json" \
  --more "$out/more" $( [ "$more_only" = 1 ] && echo --only-more ) "${cold[@]}" "${only[@]}"
