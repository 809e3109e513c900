#!/usr/bin/env bash
# kestrune-cli onto real destinations, each mounted through FUSE as users
# meet them: a FAT stick (fusefat), an exFAT card (exfat-fuse), an NTFS disk
# (ntfs-3g) and a network share (sshfs to an sshd on localhost); see
# tests/support/fs_mount.sh. On each: a dry run, a copy run, a move run from
# another file system, names made for Windows, folders already there, undo
# after the destination was unmounted and mounted again, a run as another
# user on a mount that refuses chmod and utime, and killed move runs followed
# by undo.
#   tests/destinations/matrix.sh BUILD_DIR [KIND...]
# Needs root and /dev/fuse; exits 77 (skipped, the reason in one line) when
# it cannot run here, 1 when a check fails.
#
# What fusefat cannot show: it refuses names that are not ASCII (so the FAT
# run leaves the non-ASCII file out), and it sets file times itself, whatever
# the run asked for.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: matrix.sh BUILD_DIR [KIND...]}" && pwd)
shift
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(vfat exfat ntfs sshfs)
cli=$build/src/cli/kestrune-cli
fs_mount=$root/tests/support/fs_mount.sh
sample=$root/samples/mp3/cbr64_mono_no_tag.mp3

skip() {
  echo "destinations matrix skipped: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "mounting file systems needs root (run ./test.sh as root)"
[ -c /dev/fuse ] || skip "no /dev/fuse on this machine"
[ -x "$cli" ] || { echo "matrix.sh: no $cli (build first)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-matrix.XXXXXX")
chmod 755 "$work"
export XDG_STATE_HOME=$work/state # the runs' journals, for undo
mounts=()
cleanup() {
  for m in "${mounts[@]}"; do "$fs_mount" remove "$work/$m.state" "$work/$m" >/dev/null 2>&1 || true; done
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
checks=0
kind=""
check() {
  local what=$1
  shift
  checks=$((checks + 1))
  if ! "$@"; then
    echo "FAIL [$kind] $what"
    failures=$((failures + 1))
  fi
}

# A copy of the sample MP3 with an ID3v1 tag: artist, album, year.
tagged() {
  local file=$1 artist=$2 album=$3 year=$4
  cp "$sample" "$file"
  # Counted in bytes, whatever the locale: the tag is 128 bytes.
  LC_ALL=C printf 'TAG%-30.30s%-30.30s%-30.30s%-4.4s%-30.30s\377' \
    "Song" "$artist" "$album" "$year" "" >>"$file"
}

# The source set: names Windows cannot open (R.E.M., CON, a colon, the device
# NUL), an artist spelt in another case than a folder already there, and a
# name that is not ASCII.
make_sources() {
  local dir=$1 ascii_only=$2
  mkdir -p "$dir"
  tagged "$dir/rem.mp3" "R.E.M." "CON" 1991
  tagged "$dir/intro: part 1.mp3" "R.E.M." "CON" 1991
  tagged "$dir/nul.mp3" "Ash" "Free All Angels" 2001
  tagged "$dir/dust.mp3" "marrow lane" "Dust" 2004
  tagged "$dir/plain.mp3" "Kestrel" "Wings" 2010
  [ "$ascii_only" = 1 ] || tagged "$dir/caf$(printf '\303\251').mp3" "Caf$(printf '\303\251') Tacvba" "Re" 1994
}

# The targets of a --json run or dry run (on stdin), below DEST, sorted.
targets() {
  sed -n 's/.*"target":"\([^"]*\)".*/\1/p' | sed "s|^$1/||" | sort
}
files_below() { (cd "$1" && find . -type f | sed 's|^\./||' | sort); }
same_files() { # every file of the source set equals its placed copy
  local src=$1 dest=$2 placed
  while IFS= read -r placed; do
    cmp -s "$dest/$placed" "$src/$(basename "$placed" | sed 's/^nul_/nul/; s/^intro_ /intro: /')" || return 1
  done < <(files_below "$dest")
}
equal() { [ "$1" = "$2" ] || { printf 'expected:\n%s\ngot:\n%s\n' "$1" "$2" >&2; return 1; }; }
contains() { grep -qF -- "$2" <<<"$1"; }
# How often a text occurs among the notes of a --json plan.
count() { sed 's/.*"notes"://' <<<"$1" | grep -oF -- "$2" | wc -l; }

sort_args=(sort --subfolder album --album-format %a)

run_kind() {
  kind=$1
  local mnt=$work/$kind state=$work/$kind.state windows=1 ascii_only=0 insensitive=0
  [ "$kind" = sshfs ] && windows=0
  [ "$kind" = vfat ] && ascii_only=1
  case "$kind" in vfat | exfat) insensitive=1 ;; esac
  mounts+=("$kind")
  local started=$SECONDS out rc
  if ! out=$("$fs_mount" mount "$kind" "$state" "$mnt" 2>&1); then
    echo "FAIL [$kind] cannot mount: $out"
    failures=$((failures + 1))
    return
  fi
  local src=$work/src-$kind
  make_sources "$src" "$ascii_only"
  local n_files
  n_files=$(find "$src" -type f | wc -l)

  # The names Windows cannot open, as they come out on each kind.
  local expected
  if [ "$windows" = 1 ]; then
    expected=$(printf '%s\n' "R.E.M_/CON_/rem.mp3" "R.E.M_/CON_/intro_ part 1.mp3" \
      "Ash/Free All Angels/nul_.mp3" "marrow lane/Dust/dust.mp3" "Kestrel/Wings/plain.mp3")
  else
    expected=$(printf '%s\n' "R.E.M./CON/rem.mp3" "R.E.M./CON/intro: part 1.mp3" \
      "Ash/Free All Angels/nul.mp3" "marrow lane/Dust/dust.mp3" "Kestrel/Wings/plain.mp3")
  fi
  [ "$ascii_only" = 1 ] || expected+=$'\n'"Caf$(printf '\303\251') Tacvba/Re/caf$(printf '\303\251').mp3"
  expected=$(sort <<<"$expected")

  # Dry run: the destination's own rules, a warning for each changed name,
  # nothing touched.
  mkdir -p "$mnt/copy/Marrow Lane"
  local before plan
  before=$(files_below "$mnt")
  rc=0
  plan=$("$cli" "${sort_args[@]}" --dest "$mnt/copy" --dry-run --json "$src" 2>"$work/err") || rc=$?
  check "dry run exits 0 (no failure planned): $(cat "$work/err")" [ "$rc" -eq 0 ]
  check "dry run plans the names by the destination's rules" equal "$expected" "$(targets <<<"$plan" "$mnt/copy")"
  check "dry run warns of each name changed for Windows" \
    [ "$(count "$plan" "changed so that Windows can open it")" -eq $((windows * 6)) ]
  check "dry run names the file system when Windows reads it" \
    [ "$(count "$(cat "$work/err")" "is read by Windows")" -eq "$windows" ]
  check "dry run warns of a folder differing only in case where it would be a second one" \
    [ "$(count "$plan" "a folder differing only in letter case is already there: $mnt/copy/Marrow Lane")" -eq $((1 - insensitive)) ]
  check "dry run changes nothing" equal "$before" "$(files_below "$mnt")"

  # Copy run: every file placed where the dry run said, bytes equal.
  local placed
  rc=0
  placed=$("$cli" "${sort_args[@]}" --dest "$mnt/copy" --json "$src" 2>"$work/err") || rc=$?
  check "copy run places every file: $(tail -1 "$work/err")" [ "$rc" -eq 0 ]
  check "copy run places at the planned targets" equal "$(targets <<<"$plan" "$mnt/copy")" "$(targets <<<"$placed" "$mnt/copy")"
  check "copy run's files equal their sources" same_files "$src" "$mnt/copy"
  check "copy run keeps the sources" [ "$(find "$src" -type f | wc -l)" -eq "$n_files" ]
  if [ "$insensitive" = 1 ]; then
    check "a case-insensitive destination puts marrow lane into Marrow Lane" [ -f "$mnt/copy/Marrow Lane/Dust/dust.mp3" ]
  else
    check "without --match-existing a case-sensitive destination gets a second folder" [ -f "$mnt/copy/marrow lane/Dust/dust.mp3" ]
  fi

  # Move run from another file system, using the spelling of folders already there.
  local moving=$work/move-$kind
  cp -a "$src" "$moving"
  mkdir -p "$mnt/move/Marrow Lane"
  rc=0
  "$cli" "${sort_args[@]}" --dest "$mnt/move" --move --match-existing "$moving" >/dev/null 2>"$work/err" || rc=$?
  check "move run places every file: $(tail -1 "$work/err")" [ "$rc" -eq 0 ]
  check "move run removes the sources" [ "$(find "$moving" -type f | wc -l)" -eq 0 ]
  check "move run's files equal the originals" same_files "$src" "$mnt/move"
  check "--match-existing goes into the folder already there" [ -f "$mnt/move/Marrow Lane/Dust/dust.mp3" ]
  if [ "$insensitive" = 0 ]; then
    check "--match-existing makes no second folder" [ ! -e "$mnt/move/marrow lane" ]
  fi

  # Names for Windows asked for where the destination does not need them.
  if [ "$windows" = 0 ]; then
    rc=0
    placed=$("$cli" "${sort_args[@]}" --dest "$mnt" --windows-names --json "$src/rem.mp3" "$src/nul.mp3" 2>"$work/err") || rc=$?
    check "--windows-names run: $(tail -1 "$work/err")" [ "$rc" -eq 0 ]
    check "--windows-names makes names Windows can open" equal \
      "$(printf '%s\n' "Ash/Free All Angels/nul_.mp3" "R.E.M_/CON_/rem.mp3")" "$(targets <<<"$placed" "$mnt")"
  fi

  run_undo_cases "$mnt" "$state" "$src"
  echo "$kind: $checks checks so far, $failures failed ($((SECONDS - started)) s)"
}

# Undo after a remount (inode numbers change on all four kinds but NTFS),
# metadata refused, and killed runs: what a user's stick or share does to the
# identity of placed files and to a run's temporaries.
run_undo_cases() {
  local mnt=$1 state=$2 src=$3 out rc
  remount() {
    "$fs_mount" unmount "$state" "$mnt" && "$fs_mount" mount "$kind" "$state" "$mnt" "${1:-}"
  }
  # Undo after unmount and mount: a copy run, then a move run.
  rm -rf "${mnt:?}"/*
  "$cli" "${sort_args[@]}" --dest "$mnt" "$src" >/dev/null 2>&1 || true
  remount
  rc=0
  out=$("$cli" undo 2>&1) || rc=$?
  check "undo of a copy run after a remount: $out" [ "$rc" -eq 0 ]
  check "undo after a remount removes every copy" [ -z "$(files_below "$mnt")" ]
  local moving=$work/undo-move-$kind
  rm -rf "$moving" "${mnt:?}"/*
  cp -a "$src" "$moving"
  rc=0
  "$cli" "${sort_args[@]}" --dest "$mnt" --move "$moving" >/dev/null 2>"$work/err" || rc=$?
  check "move run before the remount: $(tail -1 "$work/err")" [ "$rc" -eq 0 ]
  check "move run before the remount takes every source" [ -z "$(files_below "$moving")" ]
  remount
  rc=0
  out=$("$cli" undo 2>&1) || rc=$?
  check "undo of a move run after a remount: $out" [ "$rc" -eq 0 ]
  check "undo after a remount moves every file back" equal "$(files_below "$src")" "$(files_below "$moving")"

  # The disk comes back at another place: plain undo says the destination is
  # not there; named with --destination, the run is undone there.
  rm -rf "${mnt:?}"/*
  "$cli" "${sort_args[@]}" --dest "$mnt" "$src" >/dev/null 2>&1 || true
  "$fs_mount" unmount "$state" "$mnt"
  local elsewhere=$work/$kind-elsewhere
  "$fs_mount" mount "$kind" "$state" "$elsewhere"
  rc=0
  out=$("$cli" undo 2>&1) || rc=$?
  check "undo with the destination elsewhere says it is not there: $out" contains "$out" "is not there"
  check "... and changes nothing" [ -n "$(files_below "$elsewhere")" ]
  rc=0
  out=$("$cli" undo --destination "$elsewhere" 2>&1) || rc=$?
  check "undo --destination at the new place: $out" [ "$rc" -eq 0 ]
  check "undo --destination removes every copy: $out" [ -z "$(files_below "$elsewhere")" ]
  "$fs_mount" unmount "$state" "$elsewhere"
  "$fs_mount" mount "$kind" "$state" "$mnt"

  # Metadata refused: the files belong to root, the run is another user's.
  rm -rf "${mnt:?}"/*
  remount uid=0,gid=0,umask=000
  local theirs=$work/nobody-$kind
  mkdir -p "$theirs/state"
  cp -a "$src" "$theirs/src"
  chown -R nobody "$theirs"
  rc=0
  out=$(setpriv --reuid=nobody --regid=nogroup --clear-groups env XDG_STATE_HOME="$theirs/state" \
    "$cli" "${sort_args[@]}" --dest "$mnt" "$theirs/src" 2>&1) || rc=$?
  check "a copy run where chmod and utime are refused places every file: $out" [ "$rc" -eq 0 ]
  check "... with a warning that its times could not be kept" contains "$out" "could not be kept"
  remount

  # Killed move runs followed by undo: nothing lost, nothing cut. First at
  # each step of the third file's transfer (a step this file system does not
  # take lets the run finish), then at random moments. The thirty files are
  # twins: identical bytes at a target prove nothing of whose they are.
  local round pid i
  for round in temporary copied placeholder reserved named linked source-removal \
    random random random; do
    rm -rf "${mnt:?}"/* "$moving"
    mkdir -p "$moving"
    for i in $(seq 30); do cp "$src/plain.mp3" "$moving/file$i.mp3"; done
    if [ "$round" = random ]; then
      "$cli" sort --dest "$mnt" --move "$moving" >/dev/null 2>&1 &
      pid=$!
      sleep "0.$((RANDOM % 5))"
    else
      KESTRUNE_TEST_STOP_AT=$round:3 "$cli" sort --dest "$mnt" --move "$moving" >/dev/null 2>&1 &
      pid=$!
      for _ in $(seq 200); do
        case "$(ps -o stat= -p "$pid" 2>/dev/null)" in T* | "") break ;; esac
        sleep 0.05
      done
    fi
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    out=$("$cli" undo 2>&1) || true
    check "killed move run, round $round: every file back, none cut: $out" \
      [ "$(find "$moving" -type f -size "$(stat -c %s "$src/plain.mp3")c" | wc -l)" -eq 30 ]
    check "killed move run, round $round: nothing left in the destination: $(files_below "$mnt" | tr '\n' ' '): $out" \
      [ -z "$(files_below "$mnt")" ]
  done
}

for k in "${kinds[@]}"; do run_kind "$k"; done
echo "destinations matrix: $checks checks, $failures failed"
[ "$failures" -eq 0 ]
