#!/usr/bin/python3
"""Music files made by every writer this machine can run, for the reader
comparison (scripts/compare_readers.py) and the fuzz seeds (fuzz/make_seeds.py).

make_files(folder, seconds) writes one file per recipe into the folder and
returns a list of Made(path, writer, kind): encoders lame, ffmpeg (MP3, MP2,
Vorbis, WMA 1 and 2, WAV in several codecs, FLAC, Opus, AAC and ALAC), oggenc,
sox, flac, opusenc; taggers mutagen, kid3-cli, vorbiscomment, lame's, opusenc's
and ffmpeg's own tags; ID3v1, ID3v2.3, ID3v2.4,
APE v1 and v2 and Lyrics3 (no writer here makes Lyrics3 blocks: they are laid
out byte by byte after the published layout), several tag kinds in one file,
and big tags (cover art, long comments).
"""
import base64
import os
import random
import struct
import subprocess
import sys
from collections import namedtuple

sys.path.insert(0, "/usr/lib/python3/dist-packages")
from mutagen.apev2 import APEv2, APEValue, BINARY  # noqa: E402
from mutagen.asf import ASF, ASFByteArrayAttribute, ASFDWordAttribute, ASFUnicodeAttribute  # noqa: E402
from mutagen.flac import FLAC, Picture  # noqa: E402
from mutagen.id3 import (APIC, COMM, ID3, TALB, TCON, TDRC, TIT2, TPE1, TRCK, TYER,  # noqa: E402
                         MakeID3v1)
from mutagen.mp4 import MP4, MP4Cover  # noqa: E402
from mutagen.oggflac import OggFLAC  # noqa: E402
from mutagen.oggopus import OggOpus  # noqa: E402
from mutagen.oggvorbis import OggVorbis  # noqa: E402

Made = namedtuple("Made", "path writer kind")

# The tag values every tagged file gets (some writers keep only a part).
TAGS = {
    "artist": "Halvard Nyström",
    "title": "Salt and Cedar",
    "album": "Winter Dances",
    "year": "2011",
    "track": "3/10",
    "genre": "Folk",
    "comment": "Recorded live at the Corn Exchange",
}


def run(*args, stdout=None):
    subprocess.run(args, check=True, stdout=stdout, stderr=subprocess.DEVNULL,
                   stdin=subprocess.DEVNULL)


def noise(size, seed):
    rng = random.Random(seed)
    return bytes(rng.randrange(256) for _ in range(size))


def tone(path, seconds, rate=44100, channels=2, freq=440, codec=None, extra=()):
    """A sine tone through ffmpeg, in the codec and container the name asks for."""
    args = ["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
            "sine=frequency=%d:duration=%s:sample_rate=%d" % (freq, seconds, rate),
            "-ac", str(channels)]
    if codec:
        args += ["-c:a", codec]
    run(*args, *extra, path)


def id3_frames(version, encoding):
    tags = ID3()
    tags.add(TPE1(encoding=encoding, text=TAGS["artist"]))
    tags.add(TIT2(encoding=encoding, text=TAGS["title"]))
    tags.add(TALB(encoding=encoding, text=TAGS["album"]))
    if version == 3:
        tags.add(TYER(encoding=encoding, text=TAGS["year"]))
    else:
        tags.add(TDRC(encoding=encoding, text=TAGS["year"]))
    tags.add(TRCK(encoding=encoding, text=TAGS["track"]))
    tags.add(TCON(encoding=encoding, text=TAGS["genre"]))
    tags.add(COMM(encoding=encoding, lang="eng", desc="", text=TAGS["comment"]))
    return tags


def append(path, data):
    with open(path, "ab") as f:
        f.write(data)


def id3v1_block():
    block = bytearray(MakeID3v1(id3_frames(4, 3)))
    comment = b"Recorded live"
    block[97:97 + len(comment)] = comment  # mutagen leaves the comment out
    return bytes(block)


def lyrics3_block():
    """A Lyrics3 v2.00 block: fields (name, five-digit length, value), the
    six-digit size of everything from LYRICSBEGIN on, LYRICS200."""
    fields = b""
    for name, value in ((b"IND", b"11"), (b"ETT", "Salt and Cedar (long title)".encode()),
                        (b"EAR", "Halvard Nyström".encode("latin-1")),
                        (b"LYR", b"First line\r\nSecond line\r\n" * 20)):
        fields += name + b"%05d" % len(value) + value
    block = b"LYRICSBEGIN" + fields
    return block + b"%06d" % len(block) + b"LYRICS200"


def ape_tag(path, version=2000, cover=0):
    ape = APEv2()
    ape["Artist"] = TAGS["artist"]
    ape["Title"] = TAGS["title"]
    ape["Album"] = TAGS["album"]
    ape["Year"] = TAGS["year"]
    ape["Track"] = TAGS["track"]
    ape["Genre"] = TAGS["genre"]
    if cover:
        ape["Cover Art (Front)"] = APEValue(b"cover.jpg\0" + noise(cover, 5), BINARY)
    ape.save(path)
    if version == 1000:
        # Version 1: the same items without a header, version field 1000.
        data = bytearray(open(path, "rb").read())
        end = len(data) - (128 if data[-128:-125] == b"TAG" else 0)
        footer = end - 32
        size, = struct.unpack_from("<I", data, footer + 12)
        header = footer + 32 - size - 32
        struct.pack_into("<I", data, footer + 8, 1000)
        struct.pack_into("<I", data, footer + 20, 0)
        del data[header:header + 32]
        open(path, "wb").write(bytes(data))


def kid3(path):
    run("kid3-cli", "-c", "set artist '%s'" % TAGS["artist"], "-c", "set title '%s'" % TAGS["title"],
        "-c", "set album '%s'" % TAGS["album"], "-c", "set date %s" % TAGS["year"],
        "-c", "set tracknumber %s" % TAGS["track"], "-c", "set genre '%s'" % TAGS["genre"],
        "-c", "set comment '%s'" % TAGS["comment"], path)


def vorbis_tags(path, cover=0, tagger="mutagen", opener=OggVorbis):
    if tagger == "vorbiscomment":
        lines = ["ARTIST=" + TAGS["artist"], "TITLE=" + TAGS["title"], "ALBUM=" + TAGS["album"],
                 "DATE=" + TAGS["year"], "TRACKNUMBER=" + TAGS["track"], "GENRE=" + TAGS["genre"],
                 "COMMENT=" + TAGS["comment"]]
        tags_file = path + ".tags"
        with open(tags_file, "w", encoding="utf-8") as f:
            f.write("".join(line + "\n" for line in lines))
        run("vorbiscomment", "-w", "-R", "-c", tags_file, path)
        os.remove(tags_file)
        return
    ogg = opener(path)
    for key in ("artist", "title", "album", "genre", "comment"):
        ogg[key.upper()] = TAGS[key]
    ogg["DATE"] = TAGS["year"]
    ogg["TRACKNUMBER"] = TAGS["track"]
    if cover:
        pic = Picture()
        pic.type, pic.mime, pic.desc = 3, "image/jpeg", "Front cover"
        pic.data = b"\xff\xd8\xff\xe0" + noise(cover, 3)
        if opener is FLAC:
            ogg.add_picture(pic)
        else:
            ogg["METADATA_BLOCK_PICTURE"] = base64.b64encode(pic.write()).decode("ascii")
    ogg.save()


def mp4_tags(path, cover=0):
    f = MP4(path)
    f["\xa9ART"] = TAGS["artist"]
    f["\xa9nam"] = TAGS["title"]
    f["\xa9alb"] = TAGS["album"]
    f["\xa9day"] = TAGS["year"]
    f["\xa9gen"] = TAGS["genre"]
    f["\xa9cmt"] = TAGS["comment"]
    number, total = TAGS["track"].split("/")
    f["trkn"] = [(int(number), int(total))]
    if cover:
        f["covr"] = [MP4Cover(b"\xff\xd8\xff\xe0" + noise(cover, 5), MP4Cover.FORMAT_JPEG)]
    f.save()


def ffmpeg_metadata():
    return sum((["-metadata", "%s=%s" % kv] for kv in (
        ("artist", TAGS["artist"]), ("title", TAGS["title"]), ("album", TAGS["album"]),
        ("date", TAGS["year"]), ("track", TAGS["track"]), ("genre", TAGS["genre"]),
        ("comment", TAGS["comment"]))), [])


def asf_tags(path, pictures=()):
    f = ASF(path)
    f["Title"] = [ASFUnicodeAttribute(TAGS["title"])]
    f["Author"] = [ASFUnicodeAttribute(TAGS["artist"])]
    f["Description"] = [ASFUnicodeAttribute(TAGS["comment"])]
    f["WM/AlbumTitle"] = [ASFUnicodeAttribute(TAGS["album"])]
    f["WM/Year"] = [ASFUnicodeAttribute(TAGS["year"])]
    f["WM/Genre"] = [ASFUnicodeAttribute(TAGS["genre"])]
    f["WM/TrackNumber"] = [ASFUnicodeAttribute(TAGS["track"])]
    if pictures:
        blobs = []
        for i, size in enumerate(pictures):
            data = b"\xff\xd8\xff\xe0" + noise(size, 10 + i)
            blobs.append(ASFByteArrayAttribute(
                struct.pack("<bI", 3, len(data)) + "image/jpeg\0".encode("utf-16-le") +
                "\0".encode("utf-16-le") + data))
        f["WM/Picture"] = blobs
    f.save()


def make_files(folder, seconds=3.0, cover_scale=1.0):
    """Writes every recipe's file into folder; returns the list of Made. Cover
    art and other big values are cover_scale times their usual size."""
    os.makedirs(folder, exist_ok=True)
    made = []
    p = lambda name: os.path.join(folder, name)  # noqa: E731
    s = seconds
    big = lambda n: max(1000, int(n * cover_scale))  # noqa: E731

    def add(name, writer, kind):
        made.append(Made(p(name), writer, kind))

    # Source tones for the encoders that read WAV.
    stereo, mono = p("src-stereo.wav"), p("src-mono.wav")
    tone(stereo, s, 44100, 2)
    tone(mono, s, 22050, 1, 330)

    def lame(name, *args, src=stereo):
        run("lame", "--quiet", *args, src, p(name))

    # --- MP3 ---------------------------------------------------------------
    lame("lame_cbr128_id3v23.mp3", "--cbr", "-b", "128")
    id3_frames(3, 1).save(p("lame_cbr128_id3v23.mp3"), v1=0, v2_version=3)
    add("lame_cbr128_id3v23.mp3", "lame CBR 128 + mutagen ID3v2.3 UTF-16", "mp3")

    lame("lame_vbr_v2_id3v24.mp3", "-V", "2")
    id3_frames(4, 3).save(p("lame_vbr_v2_id3v24.mp3"), v1=0, v2_version=4)
    add("lame_vbr_v2_id3v24.mp3", "lame VBR -V2 + mutagen ID3v2.4 UTF-8", "mp3")

    lame("lame_vbr_v6_mono.mp3", "-V", "6", src=mono)
    id3_frames(4, 3).save(p("lame_vbr_v6_mono.mp3"), v1=2, v2_version=4)
    add("lame_vbr_v6_mono.mp3", "lame VBR -V6 MPEG2 mono + mutagen ID3v2.4 and ID3v1", "mp3")

    lame("lame_abr96_id3v1.mp3", "--abr", "96")
    append(p("lame_abr96_id3v1.mp3"), id3v1_block())
    add("lame_abr96_id3v1.mp3", "lame ABR 96 + ID3v1.1 (mutagen)", "mp3")

    lame("lame_cbr64_own_tags.mp3", "--cbr", "-b", "64", "--add-id3v2", "--tt", TAGS["title"],
         "--ta", TAGS["artist"], "--tl", TAGS["album"], "--ty", TAGS["year"], "--tn",
         TAGS["track"], "--tg", TAGS["genre"], "--tc", TAGS["comment"])
    add("lame_cbr64_own_tags.mp3", "lame CBR 64 with its own ID3v2 and ID3v1 tags", "mp3")

    lame("lame_cbr32_8khz.mp3", "--cbr", "-b", "32", "--resample", "8")
    kid3(p("lame_cbr32_8khz.mp3"))
    add("lame_cbr32_8khz.mp3", "lame CBR 32 MPEG2.5 8 kHz + kid3-cli", "mp3")

    tone(p("ffmpeg_mp3_id3v24.mp3"), s, 44100, 2, 523, "libmp3lame",
         ["-b:a", "160k"] + sum((["-metadata", "%s=%s" % kv] for kv in (
             ("artist", TAGS["artist"]), ("title", TAGS["title"]), ("album", TAGS["album"]),
             ("date", TAGS["year"]), ("track", TAGS["track"]), ("genre", TAGS["genre"]),
             ("comment", TAGS["comment"]))), []))
    add("ffmpeg_mp3_id3v24.mp3", "ffmpeg libmp3lame CBR 160 + ffmpeg's ID3v2.4", "mp3")

    tone(p("ffmpeg_mp3_vbr_id3v23_v1.mp3"), s, 48000, 2, 587, "libmp3lame",
         ["-q:a", "4", "-id3v2_version", "3", "-write_id3v1", "1", "-metadata",
          "artist=" + TAGS["artist"], "-metadata", "title=" + TAGS["title"], "-metadata",
          "album=" + TAGS["album"], "-metadata", "date=" + TAGS["year"]])
    add("ffmpeg_mp3_vbr_id3v23_v1.mp3", "ffmpeg libmp3lame VBR 48 kHz + ID3v2.3 and ID3v1", "mp3")

    tone(p("ffmpeg_mp2_layer2.mp3"), s, 44100, 2, 659, "mp2", ["-b:a", "192k", "-f", "mp2"])
    kid3(p("ffmpeg_mp2_layer2.mp3"))
    add("ffmpeg_mp2_layer2.mp3", "ffmpeg MPEG-1 Layer II 192 + kid3-cli", "mp3")

    lame("kid3_cbr96.mp3", "--cbr", "-b", "96")
    kid3(p("kid3_cbr96.mp3"))
    add("kid3_cbr96.mp3", "lame CBR 96 + kid3-cli", "mp3")

    lame("ape2_id3v1.mp3", "--cbr", "-b", "112")
    ape_tag(p("ape2_id3v1.mp3"))
    append(p("ape2_id3v1.mp3"), id3v1_block())
    add("ape2_id3v1.mp3", "lame CBR 112 + APE v2 (mutagen) + ID3v1", "mp3")

    lame("ape1_only.mp3", "--cbr", "-b", "112")
    ape_tag(p("ape1_only.mp3"), version=1000)
    add("ape1_only.mp3", "lame CBR 112 + APE v1 only", "mp3")

    lame("id3v23_ape_cover.mp3", "--cbr", "-b", "64")
    id3_frames(3, 1).save(p("id3v23_ape_cover.mp3"), v1=0, v2_version=3)
    ape_tag(p("id3v23_ape_cover.mp3"), cover=big(60000))
    add("id3v23_ape_cover.mp3", "lame CBR 64 + ID3v2.3 + APE v2 with 60 KB cover art", "mp3")

    lame("lyrics3_id3v1.mp3", "--cbr", "-b", "128")
    append(p("lyrics3_id3v1.mp3"), lyrics3_block() + id3v1_block())
    add("lyrics3_id3v1.mp3", "lame CBR 128 + Lyrics3 v2.00 (bytes) + ID3v1", "mp3")

    lame("id3v24_apic_big.mp3", "--cbr", "-b", "128")
    tags = id3_frames(4, 3)
    tags.add(APIC(encoding=3, mime="image/jpeg", type=3, desc="cover",
                  data=b"\xff\xd8\xff\xe0" + noise(big(120000), 7)))
    tags.save(p("id3v24_apic_big.mp3"), v1=2, v2_version=4)
    add("id3v24_apic_big.mp3", "lame CBR 128 + ID3v2.4 with 120 KB APIC + ID3v1", "mp3")

    lame("id3v23_player_comments.mp3", "--cbr", "-b", "128")
    tags = id3_frames(3, 1)
    tags.delall("COMM")
    tags.add(COMM(encoding=1, lang="eng", desc="iTunNORM", text=" 00000210 00000210 00001A5F"))
    tags.add(COMM(encoding=1, lang="eng", desc="", text=TAGS["comment"]))
    tags.add(COMM(encoding=1, lang="eng", desc="iTunSMPB", text=" 00000000 00000210 000003C4"))
    tags.save(p("id3v23_player_comments.mp3"), v1=0, v2_version=3)
    add("id3v23_player_comments.mp3", "lame CBR 128 + ID3v2.3 with iTunes comment frames", "mp3")

    # --- Ogg Vorbis ----------------------------------------------------------
    run("oggenc", "-Q", "-q", "3", "-o", p("oggenc_q3.ogg"), stereo)
    vorbis_tags(p("oggenc_q3.ogg"), tagger="vorbiscomment")
    add("oggenc_q3.ogg", "oggenc -q3 + vorbiscomment", "ogg")

    run("oggenc", "-Q", "-b", "64", "-o", p("oggenc_b64_mono.ogg"), mono)
    vorbis_tags(p("oggenc_b64_mono.ogg"))
    add("oggenc_b64_mono.ogg", "oggenc -b64 mono 22 kHz + mutagen", "ogg")

    run("oggenc", "-Q", "-q", "5", "-o", p("oggenc_cover.ogg"), stereo)
    vorbis_tags(p("oggenc_cover.ogg"), cover=big(150000))
    add("oggenc_cover.ogg", "oggenc -q5 + mutagen with 150 KB cover art", "ogg")

    tone(p("ffmpeg_vorbis.ogg"), s, 48000, 2, 392, "libvorbis",
         ["-q:a", "2", "-metadata", "artist=" + TAGS["artist"], "-metadata",
          "title=" + TAGS["title"], "-metadata", "album=" + TAGS["album"], "-metadata",
          "date=" + TAGS["year"], "-metadata", "track=" + TAGS["track"]])
    add("ffmpeg_vorbis.ogg", "ffmpeg libvorbis -q2 48 kHz + ffmpeg's comments", "ogg")

    run("sox", "-n", "-r", "32000", "-c", "2", p("sox_vorbis.ogg"), "synth", str(s), "sine", "440")
    kid3(p("sox_vorbis.ogg"))
    add("sox_vorbis.ogg", "sox Vorbis 32 kHz + kid3-cli", "ogg")

    tone(p("short.wav"), 0.2, 44100, 2)
    run("oggenc", "-Q", "-q", "0", "-o", p("oggenc_short.ogg"), p("short.wav"))
    os.remove(p("short.wav"))
    vorbis_tags(p("oggenc_short.ogg"), tagger="vorbiscomment")
    add("oggenc_short.ogg", "oggenc -q0, 0.2 s", "ogg")

    # --- WMA -----------------------------------------------------------------
    tone(p("ffmpeg_wmav2.wma"), s, 44100, 2, 440, "wmav2", ["-b:a", "128k"])
    asf_tags(p("ffmpeg_wmav2.wma"))
    add("ffmpeg_wmav2.wma", "ffmpeg wmav2 128 + mutagen", "wma")

    tone(p("ffmpeg_wmav1_mono.wma"), s, 22050, 1, 330, "wmav1", ["-b:a", "32k"])
    asf_tags(p("ffmpeg_wmav1_mono.wma"))
    add("ffmpeg_wmav1_mono.wma", "ffmpeg wmav1 32 mono + mutagen", "wma")

    tone(p("ffmpeg_wma_pictures.wma"), s, 32000, 2, 349, "wmav2", ["-b:a", "48k"])
    asf_tags(p("ffmpeg_wma_pictures.wma"), pictures=(big(20000), big(100000)))
    add("ffmpeg_wma_pictures.wma", "ffmpeg wmav2 48 + mutagen pictures in both places", "wma")

    tone(p("ffmpeg_wma_own_tags.wma"), s, 44100, 2, 494, "wmav2",
         ["-b:a", "96k", "-metadata", "artist=" + TAGS["artist"], "-metadata",
          "title=" + TAGS["title"], "-metadata", "album=" + TAGS["album"], "-metadata",
          "date=" + TAGS["year"], "-metadata", "track=" + TAGS["track"], "-metadata",
          "genre=" + TAGS["genre"]])
    add("ffmpeg_wma_own_tags.wma", "ffmpeg wmav2 96 + ffmpeg's own tags", "wma")

    tone(p("kid3_wma.wma"), s, 44100, 2, 523, "wmav2", ["-b:a", "64k"])
    kid3(p("kid3_wma.wma"))
    add("kid3_wma.wma", "ffmpeg wmav2 64 + kid3-cli", "wma")

    # --- WAV -----------------------------------------------------------------
    for codec, rate, ch, label in (("pcm_s16le", 44100, 2, "PCM 16-bit (LIST chunk)"),
                                   ("pcm_u8", 11025, 1, "PCM 8-bit"),
                                   ("pcm_s24le", 48000, 2, "PCM 24-bit (extensible)"),
                                   ("pcm_f32le", 44100, 1, "float"),
                                   ("pcm_mulaw", 8000, 1, "mu-law (fact)"),
                                   ("pcm_alaw", 8000, 1, "A-law (fact)"),
                                   ("adpcm_ima_wav", 22050, 2, "IMA ADPCM (fact)"),
                                   ("adpcm_ms", 22050, 1, "MS ADPCM (fact)")):
        name = "ffmpeg_%s.wav" % codec
        tone(p(name), s, rate, ch, 440, codec, ["-metadata", "title=" + TAGS["title"]])
        add(name, "ffmpeg " + label, "wav")
    with open(p("ffmpeg_streamed.wav"), "wb") as out:
        run("ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
            "sine=frequency=440:duration=%s:sample_rate=22050" % s, "-c:a", "pcm_s16le", "-f",
            "wav", "-", stdout=out)
    add("ffmpeg_streamed.wav", "ffmpeg PCM 16-bit to a pipe (lengths 0xFFFFFFFF)", "wav")
    run("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", p("sox_s16.wav"), "synth", str(s),
        "sine", "440")
    add("sox_s16.wav", "sox PCM 16-bit", "wav")
    run("sox", "-n", "-r", "8000", "-c", "1", "-e", "mu-law", p("sox_mulaw.wav"), "synth", str(s),
        "sine", "440")
    add("sox_mulaw.wav", "sox mu-law", "wav")
    run("sox", "-n", "-r", "22050", "-c", "2", "-e", "ima-adpcm", p("sox_ima_adpcm.wav"), "synth",
        str(s), "sine", "440")
    add("sox_ima_adpcm.wav", "sox IMA ADPCM", "wav")

    # --- FLAC (native and in Ogg) ------------------------------------------
    run("flac", "-s", "-f", "-8", "-o", p("flac_tool.flac"), stereo)
    vorbis_tags(p("flac_tool.flac"), cover=big(80000), opener=FLAC)
    add("flac_tool.flac", "flac -8 + mutagen with 80 KB picture", "flac")

    tone(p("ffmpeg_flac.flac"), s, 48000, 1, 330, "flac", ffmpeg_metadata())
    add("ffmpeg_flac.flac", "ffmpeg FLAC 48 kHz mono + ffmpeg's comments", "flac")

    run("flac", "-s", "-f", "-5", "-o", p("kid3_flac.flac"), mono)
    kid3(p("kid3_flac.flac"))
    add("kid3_flac.flac", "flac -5 mono 22 kHz + kid3-cli", "flac")

    run("flac", "-s", "-f", "--ogg", "-o", p("flac_ogg.ogg"), stereo)
    vorbis_tags(p("flac_ogg.ogg"), opener=OggFLAC)
    add("flac_ogg.ogg", "flac --ogg (FLAC in an .ogg file) + mutagen", "ogg")

    tone(p("ffmpeg_flac_ogg.ogg"), s, 44100, 2, 440, "flac", ["-f", "ogg"] + ffmpeg_metadata())
    add("ffmpeg_flac_ogg.ogg", "ffmpeg FLAC in Ogg (.ogg) + ffmpeg's comments", "ogg")

    # --- Opus (.opus and in an .ogg file) -------------------------------------
    run("opusenc", "--quiet", "--bitrate", "64", "--artist", TAGS["artist"], "--title",
        TAGS["title"], "--album", TAGS["album"], "--date", TAGS["year"], "--tracknumber",
        TAGS["track"], "--genre", TAGS["genre"], "--comment", "COMMENT=" + TAGS["comment"],
        stereo, p("opusenc_own_tags.opus"))
    add("opusenc_own_tags.opus", "opusenc 64 kbit/s with its own comments", "opus")

    run("opusenc", "--quiet", "--bitrate", "24", mono, p("opusenc_cover.opus"))
    vorbis_tags(p("opusenc_cover.opus"), cover=big(90000), opener=OggOpus)
    add("opusenc_cover.opus", "opusenc 24 mono 22 kHz + mutagen with 90 KB cover art", "opus")

    tone(p("ffmpeg_opus.opus"), s, 48000, 2, 523, "libopus", ["-b:a", "96k"] + ffmpeg_metadata())
    add("ffmpeg_opus.opus", "ffmpeg libopus 96 + ffmpeg's comments", "opus")

    run("opusenc", "--quiet", stereo, p("kid3_opus.opus"))
    kid3(p("kid3_opus.opus"))
    add("kid3_opus.opus", "opusenc + kid3-cli", "opus")

    tone(p("ffmpeg_opus_ogg.ogg"), s, 48000, 2, 587, "libopus", ["-b:a", "48k", "-f", "ogg"])
    vorbis_tags(p("ffmpeg_opus_ogg.ogg"), opener=OggOpus)
    add("ffmpeg_opus_ogg.ogg", "ffmpeg libopus in an .ogg file + mutagen", "ogg")

    # --- MP4 audio ------------------------------------------------------------
    tone(p("ffmpeg_aac.m4a"), s, 44100, 2, 440, "aac", ["-b:a", "128k"])
    mp4_tags(p("ffmpeg_aac.m4a"), cover=big(50000))
    add("ffmpeg_aac.m4a", "ffmpeg AAC 128 + mutagen with 50 KB cover", "m4a")

    tone(p("ffmpeg_alac.m4a"), s, 44100, 2, 392, "alac", ffmpeg_metadata())
    add("ffmpeg_alac.m4a", "ffmpeg ALAC + ffmpeg's own tags", "m4a")

    tone(p("ffmpeg_aac_faststart.m4a"), s, 48000, 1, 330, "aac",
         ["-b:a", "64k", "-movflags", "+faststart"] + ffmpeg_metadata())
    add("ffmpeg_aac_faststart.m4a", "ffmpeg AAC 64 mono, moov first + ffmpeg's own tags", "m4a")

    tone(p("kid3_aac.m4a"), s, 22050, 2, 349, "aac", ["-b:a", "48k"])
    kid3(p("kid3_aac.m4a"))
    add("kid3_aac.m4a", "ffmpeg AAC 48 22 kHz + kid3-cli", "m4a")

    os.remove(stereo)
    os.remove(mono)
    return made


if __name__ == "__main__":
    for m in make_files(sys.argv[1], float(sys.argv[2]) if len(sys.argv) > 2 else 3.0):
        print("%-32s %8d  %s" % (os.path.basename(m.path), os.path.getsize(m.path), m.writer))
