#!/usr/bin/env bash
# Installs what is missing, builds the program and opens its window.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DKESTRUNE_GUI=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target kestrune
exec build/src/app/kestrune "$@"
