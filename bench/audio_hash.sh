#!/usr/bin/env bash
# The audio hash against reading the same bytes: makes four-minute files of
# every format once under bench/out/audio_hash/ (tagged, with cover art, as a
# collection has them), builds bench/audio_hash_bench (Release, in
# build-bench) and prints its table: per format the median time to read the
# files whole and to hash their audio, with the files in the page cache
# (warm) and dropped from it before each pass (cold), and the ratios
# (target: at most 1.2x).
#   bench/audio_hash.sh [--rounds R]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_BENCH=ON >/dev/null
cmake --build "$build" --target audio_hash_bench >/dev/null

out="$root/bench/out/audio_hash"
mkdir -p "$out"
signal="$out/signal.wav"
if [ ! -f "$signal" ]; then
  # Two tones over pink noise: something an encoder has to work at.
  ffmpeg -nostdin -v error -y -filter_complex \
    "sine=f=220:d=240[a];sine=f=331:d=240[b];anoisesrc=c=pink:a=0.08:d=240[n];[a][b][n]amix=3" \
    -ac 2 -ar 44100 -c:a pcm_s16le "$signal"
fi
cover="$out/cover.jpg"
[ -f "$cover" ] || head -c 200000 /dev/urandom >"$cover"
make() {  # make NAME ffmpeg-output-options...
  local name=$1
  shift
  [ -f "$out/$name" ] && return
  ffmpeg -nostdin -v error -y -i "$signal" -metadata artist="Marrow Lane" \
    -metadata title="Signal Fires" -metadata album="Paper Harbours" "$@" "$out/$name"
}
make cbr.mp3 -c:a libmp3lame -b:a 192k
make vbr.mp3 -c:a libmp3lame -q:a 2
make vorbis.ogg -c:a libvorbis -q:a 5
make opus.opus -c:a libopus -b:a 128k
make flac.flac -c:a flac
make aac.m4a -c:a aac -b:a 192k
make wma.wma -c:a wmav2 -b:a 192k
make pcm.wav -c:a pcm_s16le
# Cover art in front of the MP3 and FLAC audio, where taggers put it.
/usr/bin/python3 - "$out" "$cover" <<'PY'
import sys
sys.path.insert(0, "/usr/lib/python3/dist-packages")
from mutagen.flac import FLAC, Picture
from mutagen.id3 import ID3, APIC
out, cover = sys.argv[1], open(sys.argv[2], "rb").read()
for name in ("cbr.mp3", "vbr.mp3"):
    tags = ID3(out + "/" + name)
    if not tags.getall("APIC"):
        tags.add(APIC(encoding=3, mime="image/jpeg", type=3, desc="", data=cover))
        tags.save()
f = FLAC(out + "/flac.flac")
if not f.pictures:
    p = Picture()
    p.type, p.mime, p.data = 3, "image/jpeg", cover
    f.add_picture(p)
    f.save()
PY
# Three more copies of each: every timed pass reads some 10 to 170 MB.
for f in cbr.mp3 vbr.mp3 vorbis.ogg opus.opus flac.flac aac.m4a wma.wma pcm.wav; do
  for i in 2 3 4; do
    [ -f "$out/copy$i-$f" ] || cp "$out/$f" "$out/copy$i-$f"
  done
done
"$build/bench/audio_hash_bench" "$@" "$out"/*.mp3 "$out"/*.ogg "$out"/*.opus "$out"/*.flac \
  "$out"/*.m4a "$out"/*.wma "$out"/*.wav
