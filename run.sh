#!/usr/bin/env bash
# Installs what is missing, builds the program and opens its window. Without a
# display it says so and runs the command-line demo instead: the bundled
# samples/ sorted into a fresh temporary folder (dry run, copy, the tree, the
# summary).
#   KESTRUNE_BUILD_DIR=DIR ./run.sh   starts what is built in DIR, building nothing
#                                     (the tests use this)
set -euo pipefail
cd "$(dirname "$0")"

build=${KESTRUNE_BUILD_DIR:-}
if [ -z "$build" ]; then
  build=build
  scripts/install-deps.sh
  cmake -S . -B "$build" -G Ninja -DKESTRUNE_GUI=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build" --target kestrune kestrune-cli
fi

demo() {
  local cli="$build/src/cli/kestrune-cli" dest summary
  dest=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-demo.XXXXXX")
  echo
  echo "== kestrune-cli sort --dry-run --dest $dest samples"
  "$cli" sort --dry-run --dest "$dest" samples 2>/dev/null
  echo
  echo "== kestrune-cli sort --dest $dest samples"
  summary=$("$cli" sort --dest "$dest" samples 2>&1)
  echo
  echo "== $dest"
  # The tree, drawn with find (tree may not be installed): one entry a line,
  # indented by depth, folders with a trailing /.
  find "$dest" -mindepth 1 -printf '%P\t%y\n' | LC_ALL=C sort |
    awk -F'\t' '{ n = split($1, part, "/"); printf "%*s%s%s\n", 4 * (n - 1), "", part[n], ($2 == "d" ? "/" : "") }'
  echo
  echo "$summary"
}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): running the command-line demo instead."
  demo
  exit 0
fi
# The program exits with 69 when it cannot open the display (it prints one line why).
rc=0
"$build/src/app/kestrune" "$@" || rc=$?
if [ "$rc" -eq 69 ]; then
  echo "Running the command-line demo instead."
  demo
  exit 0
fi
exit "$rc"
