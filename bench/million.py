#!/usr/bin/python3
"""A sorting run's steps on a tree of 100,000 and of 1,000,000 paths.

Each tree is made of hard links over the distinct files of the corpus (as the
corpus's own 100,000-path tree is): every path is its own entry to scan, open,
read and place. For each size: the folder scan (bench/scan_bench), the plan
(kestrune-cli sort --dry-run), the window's Add folder and Preview
(bench/window_bench add / preview), and a move run (kestrune-cli sort --move,
which empties the tree). Printed: the medians, how each grows from the small
tree to the large one against the number of paths, the memory each row costs
(from the peak resident memory of the two sizes), and the longest time the
window went without answering.

The trees exist only while they are measured: each is removed after its
size's rows, and the destination after every run.

usage: bench/million.py --bin BUILD --corpus bench/out/corpus --work DIR
                        [--sizes 100000,1000000] [--runs R]
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MUSIC = (".mp3", ".ogg", ".wma")
PER_FOLDER = 200


def distinct_files(corpus):
    root = os.path.join(corpus, "distinct")
    out = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        out += [os.path.join(folder, f) for f in sorted(files) if f.lower().endswith(MUSIC)]
    return out


def make_tree(root, n, sources):
    """n hard links over sources, in folders of PER_FOLDER, each with a name of its own."""
    if os.path.exists(root):
        shutil.rmtree(root)
    for i in range(n):
        if i % PER_FOLDER == 0:
            folder = os.path.join(root, f"d{i // PER_FOLDER:05d}")
            os.makedirs(folder)
        src = sources[i % len(sources)]
        os.link(src, os.path.join(folder, f"{i:07d}{os.path.splitext(src)[1]}"))


def timed(cmd, env=None):
    """(seconds, peak resident KiB, standard output) of one run."""
    with tempfile.NamedTemporaryFile() as peak:
        start = time.perf_counter()
        p = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name] + cmd, env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        seconds = time.perf_counter() - start
        if p.returncode != 0:
            raise RuntimeError(f"{cmd[0]} failed ({p.returncode}): {p.stderr.decode()[-2000:]}")
        return seconds, int(open(peak.name).read().split()[-1]), p.stdout.decode()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bin", required=True)
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--sizes", default="100000,1000000")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--json")
    args = ap.parse_args()
    b = os.path.abspath(args.bin)
    cli = os.path.join(b, "src/cli/kestrune-cli")
    scan = os.path.join(b, "bench/scan_bench")
    window = os.path.join(b, "bench/window_bench")
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    env = dict(os.environ, XDG_STATE_HOME=os.path.join(work, "state"), QT_QPA_PLATFORM="offscreen")
    sources = distinct_files(os.path.abspath(args.corpus))
    sizes = [int(s) for s in args.sizes.split(",")]
    tree, dest = os.path.join(work, "tree"), os.path.join(work, "dest")

    def fresh_dest():
        shutil.rmtree(dest, ignore_errors=True)
        os.makedirs(dest)

    results = {}
    for n in sizes:
        print(f"million: making a tree of {n} paths", file=sys.stderr, flush=True)
        make_tree(tree, n, sources)
        r = results[n] = {k: [] for k in ("scan", "plan", "plan_kib", "add", "add_gap", "add_kib",
                                          "preview", "preview_gap", "preview_kib", "listed_kib",
                                          "move", "move_kib")}
        try:
            # Warm the caches once: the rows compare work, not the disk.
            timed([scan, tree], env)
            for run in range(args.runs):
                s, _, out = timed([scan, tree], env)
                assert int(out) == n, out
                r["scan"].append(s)
                fresh_dest()
                s, kib, _ = timed([cli, "sort", "--dry-run", "--dest", dest, tree], env)
                r["plan"].append(s)
                r["plan_kib"].append(kib)
                _, _, out = timed([window, "add", tree], env)
                j = json.loads(out)
                r["add"].append(j["add_s"])
                r["add_gap"].append(j["longest_gap_s"])
                r["add_kib"].append(j["peak_kib"])
                fresh_dest()
                _, _, out = timed([window, "preview", tree, dest], env)
                j = json.loads(out)
                r["preview"].append(j["preview_s"] - j["listed_s"])
                r["preview_gap"].append(j["longest_gap_s"])
                r["preview_kib"].append(j["peak_kib"])
                r["listed_kib"].append(j["listed_kib"])
                print(f"million: {n} paths, run {run + 1} of {args.runs}", file=sys.stderr,
                      flush=True)
            # The move run empties the tree: once, last.
            fresh_dest()
            s, kib, _ = timed([cli, "sort", "--move", "--dest", dest, tree], env)
            r["move"].append(s)
            r["move_kib"].append(kib)
        finally:
            shutil.rmtree(tree, ignore_errors=True)
            shutil.rmtree(dest, ignore_errors=True)
            shutil.rmtree(os.path.join(work, "state"), ignore_errors=True)

    med = lambda xs: statistics.median(xs)
    small, large = sizes[0], sizes[-1]
    factor = large / small
    print(f"| step | {small:,} paths | {large:,} paths | growth (paths x{factor:g}) |")
    print("|---|---|---|---|")
    for key, name in (("scan", "folder scan"), ("plan", "sort --dry-run"),
                      ("add", "window: Add folder (scan and list)"),
                      ("preview", "window: Preview (after the list is filled)"),
                      ("move", "sort --move (one run)")):
        a, z = med(results[small][key]), med(results[large][key])
        print(f"| {name} | {a:.2f} s | {z:.2f} s | x{z / a:.2f} ({(z / a / factor - 1) * 100:+.0f} %) |")
    print()
    print("| memory | per row, from the peaks of the two sizes |")
    print("|---|---|")
    for key, name in (("plan_kib", "sort --dry-run (the plan)"),
                      ("listed_kib", "window, list filled"),
                      ("preview_kib", "window after Preview (list and plan)"),
                      ("move_kib", "sort --move")):
        a, z = med(results[small][key]), med(results[large][key])
        print(f"| {name} | {(z - a) * 1024 / (large - small):.0f} bytes"
              f" ({a / 1024:.0f} -> {z / 1024:.0f} MB) |")
    print()
    for n in sizes:
        print(f"- {n:,} paths, longest time without answering: Add folder"
              f" {max(results[n]['add_gap']) * 1000:.0f} ms, Preview"
              f" {max(results[n]['preview_gap']) * 1000:.0f} ms;"
              f" ranges: " + ", ".join(f"{k} {min(v):.2f}-{max(v):.2f}" for k, v in results[n].items()
                                      if v and not k.endswith(("kib", "gap"))))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
