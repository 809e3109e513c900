#!/usr/bin/python3
"""Fuzz seeds from real writers: every file scripts/writers.py makes (lame,
ffmpeg, oggenc, sox, flac, opusenc, mutagen, kid3-cli, vorbiscomment; ID3v1,
ID3v2.3 and 2.4, APE v1 and v2, Lyrics3, Vorbis comments in FLAC, Opus and
Ogg, MP4 items, several tag kinds in one file, cover art), short and
with smaller pictures so most fit the fuzzers' 64 KB inputs, plus damaged
copies of each: cut at several places, and bytes changed in the first and
last kilobyte where the tags and headers lie. The inputs in tests/regressions
(each once broke a reader) go in too.

    fuzz/make_seeds.py CORPUS_DIR TARGET...

Writes into CORPUS_DIR/<target>/ for each target named: id3v1 id3v2 apetag
mpegaudio (MP3 files), oggvorbis (every .ogg file), wmafile, wavfile, flacfile
(FLAC files, and .ogg files holding FLAC), opusfile (Opus files, and .ogg files
holding Opus), mp4file, musicinfo (every file, its first byte picking the
ending and the MoreFormats setting as fuzz_musicinfo.cpp reads them), audiohash
(every file).
"""
import os
import random
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import writers  # noqa: E402

KIND_OF_TARGET = {"id3v1": "mp3", "id3v2": "mp3", "apetag": "mp3", "mpegaudio": "mp3",
                  "oggvorbis": "ogg", "wmafile": "wma", "wavfile": "wav", "flacfile": "flac",
                  "opusfile": "opus", "mp4file": "m4a"}
# As fuzz_musicinfo.cpp picks them; bit 7 turns MoreFormats on.
ENDING_BYTE = {"mp3": 0, "ogg": 1, "wma": 2, "wav": 3, "flac": 128 + 6, "opus": 128 + 7,
               "m4a": 128 + 8}


def kinds_of(kind, data):
    """The kinds of reader a file feeds: an .ogg file holding Opus or FLAC
    feeds that reader too."""
    kinds = {kind}
    if kind == "ogg" and b"OpusHead" in data[:200]:
        kinds.add("opus")
    if kind == "ogg" and b"\x7fFLAC" in data[:200]:
        kinds.add("flac")
    return kinds


def variants(data, rng):
    """The file itself, cut copies, and copies with bytes changed near its ends."""
    out = {"": data}
    n = len(data)
    for cut in sorted({n // 3, n // 2, 2 * n // 3, max(0, n - 100), max(0, n - 129)}):
        out["-cut%d" % cut] = data[:cut]
    for i in range(4):
        b = bytearray(data)
        for _ in range(8):
            if n == 0:
                break
            span = min(1024, n)
            at = rng.randrange(span) if i % 2 == 0 else n - 1 - rng.randrange(span)
            b[at] = rng.choice((0, 0xFF, 0x7F, 0x80, rng.randrange(256)))
        out["-damaged%d" % i] = bytes(b)
    return out


def main():
    corpus, targets = sys.argv[1], sys.argv[2:]
    rng = random.Random(20261216)
    work = tempfile.mkdtemp(prefix="kestrune-seeds-")
    try:
        made = writers.make_files(os.path.join(work, "files"), seconds=0.4, cover_scale=0.25)
        regressions = os.path.join(ROOT, "tests", "regressions")
        inputs = [(m.path, m.kind) for m in made]
        inputs += [(os.path.join(regressions, name), os.path.splitext(name)[1][1:].lower())
                   for name in sorted(os.listdir(regressions))]
        count = {t: 0 for t in targets}
        for path, kind in inputs:
            data = open(path, "rb").read()
            kinds = kinds_of(kind, data)
            stem = os.path.splitext(os.path.basename(path))[0]
            for suffix, bytes_ in variants(data, rng).items():
                for t in targets:
                    if t == "musicinfo" and kind in ENDING_BYTE:
                        payload = bytes([ENDING_BYTE[kind]]) + bytes_
                    elif t == "audiohash":
                        payload = bytes_
                    elif KIND_OF_TARGET.get(t) in kinds:
                        payload = bytes_
                    else:
                        continue
                    folder = os.path.join(corpus, t)
                    os.makedirs(folder, exist_ok=True)
                    with open(os.path.join(folder, "writer-%s%s.%s" % (stem, suffix, kind)),
                              "wb") as f:
                        f.write(payload)
                    count[t] += 1
        print("seeds from real writers: " + ", ".join("%s %d" % kv for kv in count.items()))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
