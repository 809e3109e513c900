#!/usr/bin/env bash
# Installs what is missing, checks the layout of the C++ files, builds
# everything and runs every test: the normal build (window tests offscreen, the
# installed tree, and as root the Debian package installed and removed and runs
# onto real FUSE mounts), a second build
# of the core with AddressSanitizer and UndefinedBehaviorSanitizer, and a third
# of the core and the tests of the sorting run's reader threads with
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

# Every C++ file laid out as .clang-format says (clang-format -i FILE mends one).
find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run -Werror

werror=OFF
[ -n "${CI:-}" ] && werror=ON
# Debug information as line tables only: the sanitizers' reports still name
# file and line, and the three builds take a third less time to compile.
lines=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_DEBUG="-g1")
export QT_QPA_PLATFORM=offscreen

cmake --preset default -DKESTRUNE_WERROR=$werror "${lines[@]}"
cmake --build --preset default
# Every test but those labelled slow (ctest --preset slow runs the kill storm).
ctest --preset default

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

cmake --preset asan -DKESTRUNE_WERROR=$werror "${lines[@]}"
cmake --build --preset asan
ctest --preset asan

# Under ThreadSanitizer, the tests that drive the sorting run's reader
# threads (the read-ahead, runs and previews, the album keys read first); the
# rest test nothing there that the two builds above do not.
cmake --preset tsan -DKESTRUNE_WERROR=$werror "${lines[@]}"
cmake --build --preset tsan
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
(cd build-tsan && ./tests/test_threads)
