#!/usr/bin/env bash
# Checks an installed Kestrune: every file in its place, the programs run from there
# (version, a sort of the samples, the window from its desktop entry's command), the
# desktop entry and metainfo pass their validators, the manual pages and the bash
# completion name every command and option the programs' --help lists.
#   check_installed.sh PREFIX VERSION     (PREFIX /usr for the Debian package)
set -euo pipefail
prefix=${1:?usage: check_installed.sh PREFIX VERSION}
version=${2:?usage: check_installed.sh PREFIX VERSION}
samples=$(cd "$(dirname "$0")/../../samples" && pwd)
app_id=org.kestrune.Kestrune
cli=$prefix/bin/kestrune-cli
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-installed.XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# --- the files ----------------------------------------------------------------------
files=(
  bin/kestrune bin/kestrune-cli
  share/kestrune/lang/English.lng share/kestrune/lang/Deutsch.lng
  share/man/man1/kestrune.1.gz share/man/man1/kestrune-cli.1.gz
  share/bash-completion/completions/kestrune-cli
  share/applications/$app_id.desktop
  share/metainfo/$app_id.metainfo.xml
  share/icons/hicolor/scalable/apps/$app_id.svg
)
for size in 16 32 48 64 128 256; do
  files+=("share/icons/hicolor/${size}x$size/apps/$app_id.png")
done
for f in "${files[@]}"; do
  [ -f "$prefix/$f" ] || fail "$prefix/$f is missing"
done
for size in 16 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x$size/apps/$app_id.png
  [ -f "$png" ] || continue
  file "$png" | grep "PNG image data, $size x $size," >/dev/null || fail "$png: $(file -b "$png")"
done

# --- the programs ---------------------------------------------------------------------
[ "$("$cli" --version)" = "kestrune-cli $version" ] || fail "kestrune-cli --version: $("$cli" --version)"
[ "$("$prefix/bin/kestrune" --version)" = "kestrune $version" ] ||
  fail "kestrune --version: $("$prefix/bin/kestrune" --version)"

# A sort of the samples: every music file placed, the sources untouched.
mkdir "$work/sorted"
expected=$(find "$samples" -type f \( -iname '*.mp3' -o -iname '*.ogg' -o -iname '*.wma' \) | wc -l)
# Its run journal goes to a state folder of the check, never the user's.
if XDG_STATE_HOME="$work/state" "$cli" sort --dest "$work/sorted" "$samples" 2>"$work/sort.log"; then
  placed=$(find "$work/sorted" -type f | wc -l)
  [ "$placed" -eq "$expected" ] && [ "$expected" -gt 0 ] ||
    fail "sort placed $placed files of $expected"
  grep -q "^placed: $expected," "$work/sort.log" || fail "sort summary: $(cat "$work/sort.log")"
else
  fail "kestrune-cli sort exited with $?: $(cat "$work/sort.log")"
fi

# The window from its desktop entry's command (found on PATH, as a menu starts it):
# still running after a while means it came up. No display is needed (offscreen).
desktop=$prefix/share/applications/$app_id.desktop
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
read -ra command <<<"${exec_line//%[fFuU]/}"
mkdir -p "$work/home"
rc=0
env PATH="$prefix/bin:$PATH" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
  XDG_STATE_HOME="$work/home/.local/state" \
  QT_QPA_PLATFORM=offscreen timeout 3 "${command[@]}" >"$work/window.log" 2>&1 || rc=$?
[ "$rc" -eq 124 ] || fail "the window ($exec_line) ended with $rc: $(cat "$work/window.log")"
# An installed program writes nothing beside itself.
for f in "$prefix/bin/lang" "$prefix/bin/kestrune.ini"; do
  [ ! -e "$f" ] || fail "$f was made by the installed program"
done

# --- desktop entry, icon name, metainfo ---------------------------------------------------
desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$prefix/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "no icon named $icon"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" >"$work/as.log" 2>&1 ||
  fail "appstreamcli validate: $(cat "$work/as.log")"
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/$app_id.metainfo.xml" ||
  fail "the metainfo names no release $version"

# --- manual pages: found by man, and in step with --help ------------------------------------
# The commands kestrune-cli --help lists, and the options each one's --help lists.
commands=$("$cli" --help | awk '/^Subcommands:/ { on = 1; next } /^[^ ]/ { on = 0 } on && /^  [a-z]/ { print $1 }')
[ -n "$commands" ] || fail "kestrune-cli --help lists no command"
options_of() { "$cli" "$@" --help | grep -oE -- '(^|[ ,])--?[a-zA-Z][a-zA-Z0-9-]*' | tr -d ' ,' | sort -u; }
page() { MANWIDTH=1000 LC_ALL=C.UTF-8 man -l "$prefix/share/man/man1/$1.1.gz" 2>/dev/null; }

for p in kestrune kestrune-cli; do
  found=$(MANPATH="$prefix/share/man" man -w "$p" 2>/dev/null || true)
  [ "$found" = "$prefix/share/man/man1/$p.1.gz" ] || fail "man -w $p gives '$found'"
done
page kestrune >"$work/kestrune.txt"
grep -q "kestrune $version" "$work/kestrune.txt" || fail "kestrune(1) names no version $version"
for o in $("$prefix/bin/kestrune" --help | grep -oE -- '--?[a-z][a-z-]*' | sort -u); do
  grep -qF -- "$o" "$work/kestrune.txt" || fail "kestrune(1) lacks $o"
done
page kestrune-cli >"$work/cli.txt"
known=$(options_of; for c in $commands; do options_of "$c"; done)
for o in $(options_of); do
  grep -qF -- "$o" "$work/cli.txt" || fail "kestrune-cli(1) lacks $o"
done
for c in $commands; do
  grep -qE "^ +kestrune-cli $c( |$)" "$work/cli.txt" || fail "kestrune-cli(1) has no section for $c"
  for o in $(options_of "$c"); do
    # Each command's options are in its own section of the page. (grep reads to the
    # end: with -q it could leave awk writing into a closed pipe, which pipefail
    # counts as a failure.)
    awk -v c="$c" '$0 ~ "^ +kestrune-cli " c "( |$)" { on = 1; next } /^ {1,3}kestrune-cli / { on = 0 } on' \
      "$work/cli.txt" | grep -F -- "$o" >/dev/null || fail "kestrune-cli(1) lacks $c $o"
  done
done
# And the page names no option that no --help lists (the examples, the notes).
for o in $(grep -oE -- '(^|[ (])--[a-z][a-z-]*' "$work/cli.txt" | tr -d ' (' | sort -u); do
  grep -qxF -- "$o" <<<"$known" || fail "kestrune-cli(1) names $o, which no --help lists"
done

# --- bash completion ----------------------------------------------------------------------
# complete WORD... : what the completion offers for the last word, one a line.
complete_words() {
  (cd "$work/completion" && bash --norc --noprofile -c '
    source "$0" || exit 1
    complete -p kestrune-cli >/dev/null || exit 1
    COMP_WORDS=(kestrune-cli "$@")
    COMP_CWORD=$#
    _kestrune_cli
    printf "%s\n" "${COMPREPLY[@]}"' "$prefix/share/bash-completion/completions/kestrune-cli" "$@")
}
mkdir -p "$work/completion/a-folder"
touch "$work/completion/a-file.mp3"
offered=$(complete_words "") || fail "the completion does not load"
for c in $commands; do
  grep -qxF "$c" <<<"$offered" || fail "completion offers no command $c"
done
for c in $commands; do
  offered=$(complete_words "$c" --)
  for o in $(options_of "$c" | grep -- '^--'); do
    grep -qxF -- "$o" <<<"$offered" || fail "completion offers no $c $o"
  done
  # Option values written as choices (--folder artist|album|...) are offered.
  while read -r o choices; do
    offered=$(complete_words "$c" "$o" "")
    [ "$(tr '|' '\n' <<<"$choices")" = "$offered" ] || fail "completion of $c $o offers: $offered"
  done < <("$cli" "$c" --help | grep -oE -- '^  --[a-z-]+ [a-z]+(\|[a-z]+)+')
done
if grep -qw sort <<<"$commands"; then
  [ "$(complete_words sort --dest "")" = "a-folder" ] || fail "sort --dest completes more than folders"
  [ "$(complete_words sort --dest "$work/sorted" a- | sort | tr '\n' ' ')" = "a-file.mp3 a-folder " ] ||
    fail "sort SOURCE does not complete files and folders"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) of the installation in $prefix failed" >&2
  exit 1
fi
echo "installation in $prefix: files, programs, window, validators, manual pages, completion all right"
