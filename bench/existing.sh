#!/usr/bin/env bash
# What telling the files already at targets apart costs: a preview
# (`kestrune-cli sort --dry-run`) of N files whose targets all exist, holding
# the same bytes, or the same recording re-tagged by mutagen, against the same
# preview into an empty destination and against reading every byte of both
# trees with cat; and `kestrune-cli duplicates` over the N files. Builds the
# Release program in build-bench, makes the corpus once under bench/out/
# (bench/make_corpus) and prints a table (warm cache).
#   bench/existing.sh [--files N] [--runs R]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
files=10000
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --files) files="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    *) echo "usage: $0 [--files N] [--runs R]" >&2; exit 2 ;;
  esac
done
"$root/scripts/install-deps.sh"
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_BENCH=ON >/dev/null
cmake --build "$build" --target kestrune-cli >/dev/null
out="$root/bench/out"
/usr/bin/python3 "$root/bench/make_corpus" --files "$files" --unique "$files" "$out/corpus"
/usr/bin/python3 "$root/bench/existing.py" --cli "$build/src/cli/kestrune-cli" \
  --corpus "$out/corpus/distinct" --work "$out/existing" --runs "$runs"
