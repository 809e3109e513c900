#!/usr/bin/python3
"""Times previews whose targets all exist; called by existing.sh.

Three destinations are made once from the corpus: an empty one, one where a
copy run put every file (each target holds the same bytes), and a copy of
that one where mutagen added a tag to every file (each target holds the same
recording with other tags, in a file of another size). Each preview runs
side by side (compare.py's side_by_side: alternating, the median of R runs)
with `cat` of the trees it reads, and `kestrune-cli duplicates` of the
sources with `cat` of them, warm: one session per pair of trees, so that
what a session reads stays in the page cache.
"""

import argparse
import os
import subprocess
import sys
from multiprocessing import Pool

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(1, "/usr/lib/python3/dist-packages")
from compare import med, side_by_side, spread  # noqa: E402

import mutagen  # noqa: E402
import mutagen.id3 as id3  # noqa: E402


def retag(path):
    """Adds a tag as a player does when it rates a song; the audio stays."""
    f = mutagen.File(path)
    if isinstance(f.tags, id3.ID3) or f.tags is None and path.lower().endswith(".mp3"):
        if f.tags is None:
            f.add_tags()
        f.tags.add(id3.TXXX(encoding=3, desc="FMPS_Rating", text="0.8"))
        f.tags.add(id3.COMM(encoding=3, lang="eng", desc="", text="played 12 times"))
    elif path.lower().endswith(".wma"):
        f.tags["WM/SharedUserRating"] = [mutagen.asf.ASFDWordAttribute(80)]
        f.tags["Description"] = ["played 12 times"]
    else:
        f.tags["FMPS_RATING"] = ["0.8"]
        f.tags["COMMENT"] = ["played 12 times"]
    f.save()


def files_below(root):
    out = []
    for folder, _, names in os.walk(root):
        out += [os.path.join(folder, n) for n in names]
    return sorted(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--corpus", required=True, help="the folder of distinct files")
    ap.add_argument("--work", required=True)
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    cli, src, work = args.cli, os.path.abspath(args.corpus), os.path.abspath(args.work)
    os.environ["XDG_STATE_HOME"] = os.path.join(work, "state")
    empty, same, retagged = (os.path.join(work, n) for n in ("empty", "identical", "retagged"))
    os.makedirs(empty, exist_ok=True)
    if not os.path.isdir(same):
        os.makedirs(same + ".part", exist_ok=True)
        subprocess.run([cli, "sort", "--copy", "--no-journal", "--dest", same + ".part", src],
                       check=True, stderr=subprocess.DEVNULL)
        os.rename(same + ".part", same)
    if not os.path.isdir(retagged):
        subprocess.run(["cp", "-a", same, retagged + ".part"], check=True)
        with Pool(min(6, os.cpu_count())) as pool:
            pool.map(retag, files_below(retagged + ".part"), chunksize=64)
        os.rename(retagged + ".part", retagged)
    n = len(files_below(src))
    sizes = lambda root: sum(os.path.getsize(p) for p in files_below(root))
    print(f"existing: {n} files, {sizes(src) / 1e9:.2f} GB; re-tagged targets "
          f"{sizes(retagged) / 1e9:.2f} GB", file=sys.stderr)

    dry = lambda dest: ([cli, "sort", "--dry-run", "--dest", dest, src], None)
    # cat of the trees a command reads: the bytes it cannot do without.
    cat = lambda *trees: (["sh", "-c", "find " + " ".join(f"'{t}'" for t in trees) +
                           " -type f -print0 | xargs -0 cat >/dev/null"], None)
    # One session per pair of trees, so that what each reads fits in the page
    # cache beside the other's peer.
    sessions = [
        {"empty": dry(empty), "identical": dry(same), "cat identical": cat(src, same)},
        {"retagged": dry(retagged), "cat retagged": cat(src, retagged)},
        {"duplicates": ([cli, "duplicates", src], None), "cat sources": cat(src)},
    ]
    times, peak = {}, {}
    for commands in sessions:
        t, p = side_by_side(commands, args.runs)
        times.update(t)
        peak.update(p)
    m = {k: med(v) for k, v in times.items()}
    print("| what | median | peak memory | against cat of the same trees |")
    print("|---|---|---|---|")
    for name, peer, what in (
            ("empty", None, "preview, no target there"),
            ("identical", "cat identical", "preview, every target identical"),
            ("retagged", "cat retagged", "preview, every target re-tagged"),
            ("duplicates", "cat sources", "kestrune-cli duplicates of the sources")):
        against = f"{m[name] / m[peer]:.2f}x ({m[peer]:.2f} s)" if peer else ""
        print(f"| {what} | {m[name]:.2f} s | {peak[name] / 1024:.0f} MB | {against} |")
    for name, peer in (("identical", "cat identical"), ("retagged", "cat retagged"),
                       ("duplicates", "cat sources")):
        print(spread(times, name, peer), file=sys.stderr)


if __name__ == "__main__":
    main()
