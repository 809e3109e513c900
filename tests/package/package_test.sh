#!/usr/bin/env bash
# The Debian package, end to end: built from an existing build folder (nothing is
# rebuilt), its control fields checked, installed with dpkg, the installed program
# checked where a package puts it (/usr: check_installed.sh, `man kestrune-cli`), then
# removed and purged, leaving nothing behind. Needs root; ./test.sh runs it when it can.
#   tests/package/package_test.sh BUILD_DIR
# Exits 77 (skipped, the reason printed) when it cannot run here.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: package_test.sh BUILD_DIR}" && pwd)

skip() {
  echo "package test skipped: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "installing a Debian package needs root (run ./test.sh as root)"
command -v dpkg >/dev/null || skip "no dpkg on this system"

# One package test at a time on a machine: every worktree installs the same package.
exec 9>"${TMPDIR:-/tmp}/kestrune-package-test.lock"
flock 9
if dpkg-query -W -f='${Status}' kestrune 2>/dev/null | grep -q 'installed'; then
  skip "a kestrune package is installed on this machine; the test would remove it"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-package.XXXXXX")
installed=""
cleanup() {
  # A failed run must not leave the package on the machine.
  [ -n "$installed" ] && dpkg_locked --purge kestrune >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# dpkg, waiting while another installation (apt-get of another build) holds its lock.
dpkg_locked() {
  local tries=0
  while :; do
    if dpkg "$@" 2>"$work/dpkg.err"; then
      cat "$work/dpkg.err" >&2
      return 0
    fi
    if ! grep -q 'lock' "$work/dpkg.err" || [ $((tries += 1)) -ge 60 ]; then
      cat "$work/dpkg.err" >&2
      return 1
    fi
    sleep 5
  done
}

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The version --version prints is the package's.
version=$("$build/src/cli/kestrune-cli" --version | sed -n 's/^kestrune-cli //p')
[ -n "$version" ] || fail "no version from $build/src/cli/kestrune-cli --version"

deb=$("$root/scripts/package.sh" "$build" "$work/out")
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kestrune ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), --version says $version"
[ "$(field Section)" = sound ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
# Depends computed from the shared libraries the programs link.
depends=$(field Depends | sed 's/ *([^)]*)//g; s/, */\n/g')
for lib in libc6 libstdc++6 libqt6core6 libqt6widgets6 libxxhash0; do
  grep -qxF "$lib" <<<"$depends" || fail "Depends lacks $lib: $(field Depends)"
done
# Qt's own dialogs speak the window's language with Qt's translations.
[ "$(field Recommends)" = qt6-translations-l10n ] || fail "Recommends: $(field Recommends)"

# Debian's own checker finds no error and no warning (it prints E: and W: lines;
# it says it would rather not run as root, which is all it says about that).
if command -v lintian >/dev/null; then
  complaints=$(lintian "$deb" 2>&1 | grep -E '^[EW]: ' || true)
  [ -z "$complaints" ] || fail "lintian: $complaints"
else
  fail "lintian is missing (scripts/install-deps.sh installs it)"
fi

# What /usr and /etc hold under our name before, to compare after the removal.
leftovers() { find /usr /etc \( -iname '*kestrune*' -o -path /usr/bin/lang \) -print 2>/dev/null | sort; }
before=$(leftovers)

dpkg_locked --install "$deb" >/dev/null || {
  echo "FAIL: dpkg --install $deb" >&2
  exit 1
}
installed=yes
[ "$(dpkg-query -W -f='${Status} ${Version}' kestrune)" = "install ok installed $version" ] ||
  fail "dpkg-query: $(dpkg-query -W -f='${Status} ${Version}' kestrune)"
[ "$(command -v kestrune-cli)" = /usr/bin/kestrune-cli ] || fail "kestrune-cli is not on PATH"
[ "$(/usr/bin/kestrune-cli --version)" = "kestrune-cli $version" ] ||
  fail "/usr/bin/kestrune-cli --version: $(/usr/bin/kestrune-cli --version)"
# man finds the pages by its own search path.
[ "$(man -w kestrune-cli)" = /usr/share/man/man1/kestrune-cli.1.gz ] ||
  fail "man -w kestrune-cli: $(man -w kestrune-cli 2>&1)"
man kestrune-cli 2>/dev/null | grep 'kestrune-cli sort' >/dev/null || fail "man kestrune-cli shows no page"
"$here/check_installed.sh" /usr "$version" || fail "the installed package's checks"

dpkg -L kestrune | sort >"$work/files"
dpkg_locked --remove kestrune >/dev/null || fail "dpkg --remove kestrune"
while read -r path; do
  # Folders shared with other packages (/usr/share/man/man1) stay; our files go.
  [ -d "$path" ] && [ ! -L "$path" ] && continue
  [ ! -e "$path" ] && [ ! -L "$path" ] || fail "$path is left after dpkg --remove"
done <"$work/files"
# The package has no configuration files, so removing it leaves nothing to purge; purge
# whatever dpkg still keeps.
status=$(dpkg-query -W -f='${Status}' kestrune 2>/dev/null || true)
if [ -n "$status" ] && [ "$status" != "unknown ok not-installed" ]; then
  dpkg_locked --purge kestrune >/dev/null || fail "dpkg --purge kestrune"
fi
installed=""
status=$(dpkg-query -W -f='${Status}' kestrune 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = "unknown ok not-installed" ] || fail "dpkg still knows kestrune: $status"
after=$(leftovers)
[ "$after" = "$before" ] || fail "left behind: $(comm -13 <(echo "$before") <(echo "$after") | tr '\n' ' ')"

if [ "$failures" -gt 0 ]; then
  echo "package test: $failures check(s) failed" >&2
  exit 1
fi
echo "package test: $(basename "$deb") built, installed, checked, removed and purged; nothing left behind"
