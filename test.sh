#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the normal
# build (window tests offscreen, the installed tree, and as root the Debian
# package installed and removed and runs onto real FUSE mounts), a second build
# of the core with AddressSanitizer and UndefinedBehaviorSanitizer, and a third
# of the core and the sorting tests with ThreadSanitizer (the sorting run reads
# ahead on reader threads).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

werror=OFF
[ -n "${CI:-}" ] && werror=ON
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUNE_WERROR=$werror -DKESTRUNE_GUI=ON
cmake --build build
ctest --test-dir build --output-on-failure -j2

# The Debian package from this build: installed, checked, removed (as root only; it
# says why when it skips).
rc=0
tests/package/package_test.sh build || rc=$?
[ "$rc" -eq 0 ] || [ "$rc" -eq 77 ] || exit "$rc"

# Sorting onto real FAT, exFAT, NTFS and SSH mounts through FUSE, with undo
# after a remount, refused metadata and killed runs (as root only; it says why
# when it skips).
rc=0
tests/destinations/matrix.sh build || rc=$?
[ "$rc" -eq 0 ] || [ "$rc" -eq 77 ] || exit "$rc"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTRUNE_WERROR=$werror \
  -DKESTRUNE_SANITIZE=ON -DKESTRUNE_GUI=OFF
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j2

# The sorting tests under ThreadSanitizer (the sorting run reads ahead on
# reader threads), with the command-line tool some of them start. The kill
# tests (processes killed at each step or at random moments) test nothing
# there that the two builds above do not, and take minutes under it.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUNE_WERROR=$werror \
  -DKESTRUNE_SANITIZE_THREAD=ON -DKESTRUNE_GUI=OFF
cmake --build build-tsan --target test_sorting kestrune-cli
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
(cd build-tsan && ./tests/test_sorting \
  --gtest_filter='-*KilledAtRandomMoments*:UndoUnderKills.*:DamagedJournal.*')
