#!/usr/bin/env bash
# Builds the Debian package of Kestrune from a build folder (cpack -G DEB) and prints
# the package's path. A build folder that does not exist yet is configured and built
# first (with the window); an existing one is only brought up to date.
#   scripts/package.sh [BUILD_DIR [OUTPUT_DIR]]     defaults: build, BUILD_DIR/packages
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-$build/packages}

if [ ! -f "$build/CMakeCache.txt" ]; then
  scripts/install-deps.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUNE_GUI=ON
fi
if ! grep -q '^KESTRUNE_GUI:BOOL=ON' "$build/CMakeCache.txt"; then
  echo "package.sh: $build is built without the window (KESTRUNE_GUI=OFF); the package needs it" >&2
  exit 2
fi
mkdir -p "$out"
# cpack brings the build up to date, installs it into a staging folder below $out and
# packs that: nothing is rebuilt that is already built.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log" >&2
  exit 1
}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$(ls "$out"/kestrune_"$version"_*.deb)
echo "$deb"
