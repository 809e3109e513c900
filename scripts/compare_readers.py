#!/usr/bin/python3
"""Compares what kestrune-cli info reads with mutagen, TagLib and ffprobe, field
by field, on files made here by every writer this machine can run
(scripts/writers.py: lame, ffmpeg, oggenc, sox, flac, opusenc, mutagen, kid3-cli,
vorbiscomment), FLAC, Opus and M4A files included (kestrune-cli info --more-formats).

    scripts/compare_readers.py [--cli build/src/cli/kestrune-cli] [--seconds 5] [--keep DIR]

Prints one row per file with a mark per field, then the disagreements with
their values and a summary per field. Marks:
    =  agrees with every peer that reports the field
    m  agrees with mutagen (or ffprobe for durations) only;  t  with TagLib only
    X  agrees with none;  .  no peer reports it
Targets: bit rate within 1 kbit/s or 2 %, duration within 1 s, texts equal.
The bit rate of Ogg files (Vorbis, Opus, FLAC in Ogg) is also compared with the
average over the audio pages that this script works out from the pages
(mutagen reports the nominal bit rate, TagLib and ffprobe count header pages
and cover art as audio), and that of FLAC files with the bytes after the
metadata blocks.
"""
import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, "/usr/lib/python3/dist-packages")
import mutagen  # noqa: E402
from mutagen.id3 import ID3  # noqa: E402

import writers  # noqa: E402

FIELDS = ["Artist", "Title", "Album", "Year", "Track", "Genre", "Comment", "Bitrate",
          "SampleRate", "Duration"]


def taglib_peer(build_dir):
    """Builds bench/peers/taglib_info.cpp (TagLib's FileRef) into build_dir."""
    out = os.path.join(build_dir, "taglib_info")
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "taglib"], check=True,
                           capture_output=True, text=True).stdout.split()
    subprocess.run(["c++", "-std=c++20", "-O1", os.path.join(ROOT, "bench/peers/taglib_info.cpp"),
                    "-o", out] + flags, check=True)
    return out


def json_lines(cmd):
    out = subprocess.run(cmd, check=False, capture_output=True, text=True).stdout
    return [json.loads(line) for line in out.splitlines() if line.strip()]


def ffprobe_duration(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                          "csv=p=0", path], capture_output=True, text=True).stdout.strip()
    try:
        return float(out)
    except ValueError:
        return None


def ogg_header_packets(data, first_page):
    """How many header packets the stream's codec has: Vorbis 3, Opus 2, FLAC
    1 and the count its first packet gives."""
    body = data[first_page + 27 + data[first_page + 26]:]
    if body.startswith(b"OpusHead"):
        return 2
    if body.startswith(b"\x7fFLAC"):
        return 1 + struct.unpack_from(">H", body, 7)[0]
    return 3


def ogg_audio_bitrate(path, length):
    """kbit/s of the pages after the one on which the last header packet ends."""
    data = open(path, "rb").read()
    pos, ended, serial = data.find(b"OggS"), 0, None
    if pos < 0:
        return None
    headers = ogg_header_packets(data, pos)
    while ended < headers and 0 <= pos and data[pos:pos + 4] == b"OggS":
        segments = data[pos + 26]
        lacing = data[pos + 27:pos + 27 + segments]
        page_serial = struct.unpack_from("<I", data, pos + 14)[0]
        serial = page_serial if serial is None else serial
        if page_serial == serial:
            ended += sum(1 for v in lacing if v < 255)
        pos += 27 + segments + sum(lacing)
    if ended < headers or not length:
        return None
    return (len(data) - pos) * 8 / length / 1000


def flac_audio_bitrate(path, length):
    """kbit/s of the bytes after the last metadata block (an ID3v1 tag left out)."""
    data = open(path, "rb").read()
    pos = data.find(b"fLaC")
    if pos < 0 or not length:
        return None
    pos += 4
    while pos + 4 <= len(data):
        header, size = data[pos], int.from_bytes(data[pos + 1:pos + 4], "big")
        pos += 4 + size
        if header & 0x80:
            break
    end = len(data) - (128 if data[-128:-125] == b"TAG" else 0)
    return (end - pos) * 8 / length / 1000


def first(values):
    if values is None:
        return None
    if isinstance(values, list):
        return str(values[0]) if values else None
    return str(values)


def mutagen_values(path, kind):
    """The record's fields as mutagen reports them; None where it has nothing."""
    f = mutagen.File(path)
    v = {}
    if f is None:
        return v
    info = f.info
    v["SampleRate"] = getattr(info, "sample_rate", None)
    v["Duration"] = getattr(info, "length", None)
    v["Bitrate"] = getattr(info, "bitrate", 0) / 1000 if getattr(info, "bitrate", 0) else None
    tags = f.tags
    if kind == "mp3":
        try:
            tags = ID3(path)  # ID3v2, with an ID3v1 tag merged in where v2 lacks frames
        except Exception:
            tags = None
        if tags is not None:
            def text(frame_id):
                frame = tags.get(frame_id)
                return str(frame.text[0]) if frame is not None and frame.text else None
            v["Artist"], v["Title"], v["Album"] = text("TPE1"), text("TIT2"), text("TALB")
            year = text("TYER") or text("TDRC")
            v["Year"] = year[:4] if year else None
            v["Track"] = text("TRCK")
            v["Genre"] = tags["TCON"].genres[0] if "TCON" in tags and tags["TCON"].genres else None
            comments = [c for c in tags.getall("COMM")]
            plain = [c for c in comments if not c.desc] or comments
            v["Comment"] = str(plain[0].text[0]) if plain and plain[0].text else None
    elif kind in ("ogg", "flac", "opus") and tags is not None:
        for key, name in (("artist", "Artist"), ("title", "Title"), ("album", "Album"),
                          ("date", "Year"), ("tracknumber", "Track"), ("genre", "Genre"),
                          ("comment", "Comment")):
            v[name] = first(tags.get(key))
    elif kind == "m4a" and tags is not None:
        for key, name in (("\xa9ART", "Artist"), ("\xa9nam", "Title"), ("\xa9alb", "Album"),
                          ("\xa9day", "Year"), ("\xa9gen", "Genre"), ("\xa9cmt", "Comment")):
            v[name] = first(tags.get(key))
        v["Track"] = str(tags["trkn"][0][0]) if tags.get("trkn") else None
    elif kind == "wma" and tags is not None:
        for key, name in (("Author", "Artist"), ("Title", "Title"), ("WM/AlbumTitle", "Album"),
                          ("WM/Year", "Year"), ("WM/TrackNumber", "Track"), ("WM/Genre", "Genre"),
                          ("Description", "Comment")):
            vals = tags.get(key)
            v[name] = str(vals[0].value) if vals else None
    return v


def number(text):
    try:
        return int(str(text).split("/")[0].strip())
    except ValueError:
        return None


def agrees(field, ours, theirs):
    if theirs is None or theirs == "" and field in ("Bitrate", "Duration", "SampleRate"):
        return None
    if field == "Bitrate":
        ours = float(ours)
        return abs(ours - theirs) <= max(1.0, 0.02 * theirs)
    if field == "Duration":
        return abs(ours - theirs) <= 1.0
    if field == "SampleRate":
        return int(str(ours).split()[0]) == int(str(theirs).split()[0])
    if field == "Track":
        return number(ours) == number(theirs) if theirs not in (None, "", "0") else (
            number(ours) in (0, None))
    if field == "Year":
        return str(ours)[:4] == str(theirs)[:4] if theirs not in ("0",) else ours == ""
    return (ours or "") == (theirs or "")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default=os.path.join(ROOT, "build/src/cli/kestrune-cli"))
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--keep", help="make the files here and keep them")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="kestrune-compare-")
    folder = args.keep or os.path.join(work, "files")
    try:
        made = writers.make_files(folder, args.seconds)
        peer = taglib_peer(work)
        paths = [m.path for m in made]
        ours = {r["FileName"]: r for r in json_lines([args.cli, "info", "--more-formats"] + paths)}
        taglib = {r["FileName"]: r for r in json_lines([peer] + paths)}

        rows, problems = [], []
        totals = {f: {"agree": 0, "compared": 0} for f in FIELDS}
        for m in made:
            k = ours.get(m.path, {})
            k_values = dict(k)
            k_values["Duration"] = k.get("DurationSeconds", 0)
            mu = mutagen_values(m.path, m.kind)
            probe = ffprobe_duration(m.path)
            tl = dict(taglib.get(m.path, {}))
            tl["Duration"] = tl.get("DurationSeconds")
            if tl.get("Bitrate") is not None:
                tl["Bitrate"] = float(tl["Bitrate"])
            if tl.get("Year") == "0":
                tl["Year"] = ""
            if tl.get("Track") == "0":
                tl["Track"] = ""
            refs = {"mutagen": mu, "TagLib": tl}
            if m.kind in ("ogg", "opus"):
                refs["pages"] = {"Bitrate": ogg_audio_bitrate(m.path, mu.get("Duration"))}
            elif m.kind == "flac":
                refs["pages"] = {"Bitrate": flac_audio_bitrate(m.path, mu.get("Duration"))}
            refs["ffprobe"] = {"Duration": probe}
            marks = []
            for field in FIELDS:
                if m.kind == "wav" and field not in ("SampleRate", "Duration"):
                    marks.append(".")  # WAV files carry no tag texts here; "Wave File"
                    continue
                results = {}
                for name, ref in refs.items():
                    if field in ref and ref[field] is not None:
                        results[name] = agrees(field, k_values.get(field, ""), ref[field])
                results = {n: r for n, r in results.items() if r is not None}
                if not results:
                    marks.append(".")
                    continue
                totals[field]["compared"] += 1
                if all(results.values()):
                    marks.append("=")
                    totals[field]["agree"] += 1
                    continue
                if results.get("pages") and field == "Bitrate":
                    marks.append("p")
                    totals[field]["agree"] += 1
                elif any(results.get(n) for n in ("mutagen", "ffprobe")):
                    marks.append("m")
                elif results.get("TagLib"):
                    marks.append("t")
                else:
                    marks.append("X")
                problems.append((os.path.basename(m.path), field, k_values.get(field),
                                 {n: refs[n].get(field) for n in results}))
            rows.append((os.path.basename(m.path), m.writer, marks))

        width = max(len(r[0]) for r in rows)
        print("%-*s  %s" % (width, "file", " ".join("%-4s" % f[:4] for f in FIELDS)))
        for name, writer, marks in rows:
            print("%-*s  %s   %s" % (width, name, " ".join("%-4s" % c for c in marks), writer))
        print("\nagreement per field (= with every peer; p: Ogg and FLAC bit rate with the audio "
              "bytes):")
        for f in FIELDS:
            t = totals[f]
            print("  %-10s %3d of %3d" % (f, t["agree"], t["compared"]))
        print("\ndifferences (ours, then each peer that reports the field):")
        for name, field, mine, theirs in problems:
            print("  %-30s %-10s ours %-28r %s" % (name, field, mine, ", ".join(
                "%s %r" % (n, round(v, 2) if isinstance(v, float) else v)
                for n, v in theirs.items())))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
