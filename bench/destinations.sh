#!/usr/bin/env bash
# Copying and moving onto a stick and a share: kestrune-cli sort against cp -rp
# and mv onto the same FUSE mount, exFAT (exfat-fuse on a loop device) and a
# folder served over SSH (sshfs to an sshd on localhost), mounted by
# tests/support/fs_mount.sh. The sources lie on another file system, so a move
# is a copy and a removal for both. Each pair runs under hyperfine with the
# same preparation before every run (a warm-up first); the figure is the ratio
# of the means.
#   bench/destinations.sh BUILD_DIR [--files N] [--runs R] [KIND...]
# Needs root (mounting) and hyperfine; exits 77 saying why when it cannot run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: destinations.sh BUILD_DIR [--files N] [--runs R] [KIND...]}" && pwd)
shift
files=300
runs=5
kinds=()
while [ $# -gt 0 ]; do
  case "$1" in
    --files) files=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) kinds+=("$1"); shift ;;
  esac
done
[ ${#kinds[@]} -gt 0 ] || kinds=(exfat sshfs)
cli=$build/src/cli/kestrune-cli
fs_mount=$root/tests/support/fs_mount.sh
[ "$(id -u)" -eq 0 ] || { echo "destinations bench skipped: mounting needs root"; exit 77; }
command -v hyperfine >/dev/null || { echo "destinations bench skipped: no hyperfine"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-bench-dest.XXXXXX")
export XDG_STATE_HOME=$work/state
mounted=()
cleanup() {
  for k in "${mounted[@]}"; do "$fs_mount" remove "$work/$k.state" "$work/$k" >/dev/null 2>&1 || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# N copies of a real MP3 file (36 KB), each with an ID3v1 tag of one of 20
# artists and 5 albums, so the run makes 120 folders as a collection would.
corpus=$work/corpus
mkdir -p "$corpus"
for i in $(seq "$files"); do
  f=$corpus/track$i.mp3
  cp "$root/samples/mp3/cbr64_mono_no_tag.mp3" "$f"
  LC_ALL=C printf 'TAG%-30.30s%-30.30s%-30.30s%-4.4s%-30.30s\377' \
    "Track $i" "Artist $((i % 20))" "Album $((i % 5))" "$((1990 + i % 30))" "" >>"$f"
done
size=$(du -sm "$corpus" | cut -f1)
echo "corpus: $files files, $size MB; $runs runs each"

# The mean of each command of a hyperfine JSON export, in order.
means() { sed -n 's/.*"mean": *\([0-9.e+-]*\).*/\1/p' "$1"; }

row() {
  local kind=$1 what=$2 json=$3 ours theirs
  ours=$(means "$json" | sed -n 1p)
  theirs=$(means "$json" | sed -n 2p)
  awk -v k="$kind" -v w="$what" -v a="$ours" -v b="$theirs" \
    'BEGIN { printf "| %s | %s | %.2f s | %.2f s | %.2f |\n", k, w, a, b, a / b }'
}

results=()
for kind in "${kinds[@]}"; do
  mnt=$work/$kind
  mounted+=("$kind")
  "$fs_mount" mount "$kind" "$work/$kind.state" "$mnt"
  stage=$work/stage
  hyperfine --warmup 1 --runs "$runs" --style none --export-json "$work/copy-$kind.json" \
    --prepare "rm -rf '$mnt/k' '$mnt/c' && mkdir '$mnt/k' && sync" \
    -n "kestrune-cli sort --copy" "'$cli' sort --dest '$mnt/k' '$corpus'" \
    -n "cp -rp" "cp -rp '$corpus' '$mnt/c'" >/dev/null
  results+=("$(row "$kind" copy "$work/copy-$kind.json")")
  hyperfine --warmup 1 --runs "$runs" --style none --export-json "$work/move-$kind.json" \
    --prepare "rm -rf '$mnt/k' '$mnt/m' '$stage' && mkdir '$mnt/k' '$mnt/m' && cp -a '$corpus' '$stage' && sync" \
    -n "kestrune-cli sort --move" "'$cli' sort --move --dest '$mnt/k' '$stage'" \
    -n "mv" "mv -t '$mnt/m' '$stage'/*" >/dev/null
  results+=("$(row "$kind" move "$work/move-$kind.json")")
  rm -rf "${mnt:?}"/*
done
echo "| mount | run | kestrune-cli | cp -rp / mv | ratio |"
echo "|---|---|---|---|---|"
printf '%s\n' "${results[@]}"
