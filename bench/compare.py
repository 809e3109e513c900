#!/usr/bin/python3
"""Times Kestrune against its peers on one corpus and prints a table of ratios.

Called by compare.sh, which builds the programs and makes the corpus. The
commands of one figure are timed side by side: run after run, alternating
which goes first, each after the same untimed preparation; the figure is the
ratio of the medians. Absolute times are printed for reference only: on a
shared machine they move, their ratios much less.
"""

import argparse
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MUSIC = (".mp3", ".ogg", ".wma")
# Read by name only (a folder scan does not list them): read, not sorted.
READ_ONLY = (".wav",)


def list_music(root, rel_to, endings=MUSIC):
    """Music files below root, in a stable order, relative to rel_to."""
    out = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for f in sorted(files):
            if f.lower().endswith(endings):
                out.append(os.path.relpath(os.path.join(folder, f), rel_to))
    return out


def _big_stack():
    # The argument list of 100,000 paths needs more than the default 2 MB
    # (the kernel allows a quarter of the stack limit, at most 6 MB).
    resource.setrlimit(resource.RLIMIT_STACK, (64 << 20, resource.RLIM_INFINITY))


def run_once(cmd, cwd=None):
    """Runs cmd, output to /dev/null; returns (seconds, peak resident memory in KiB).

    GNU time reports the peak: a child forked from this Python process would
    count the parent's memory as its own peak (the peak survives exec)."""
    with tempfile.NamedTemporaryFile() as peak, tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        p = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak.name] + cmd, cwd=cwd,
                             stdout=subprocess.DEVNULL, stderr=err, stdin=subprocess.DEVNULL,
                             preexec_fn=_big_stack)
        p.wait()
        seconds = time.perf_counter() - start
        if p.returncode != 0:
            err.seek(0)
            text = err.read().decode(errors="replace")
            raise RuntimeError(f"{cmd[0]} failed ({p.returncode}): {text[-2000:]}")
        kib = int(open(peak.name).read().split()[-1])
    return seconds, kib


def drop_caches():
    """Empties the page cache (and the dentry and inode caches): root only."""
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def can_drop_caches():
    try:
        drop_caches()
        return None
    except OSError as e:
        return f"the page cache cannot be dropped here ({e.strerror}; it needs root)"


def side_by_side(commands, runs, prepare=None, warmup=True, cold=False):
    """commands: {name: (argv, cwd)}. Returns {name: [seconds...]} and peak KiB.

    cold: the page cache is dropped right before every timed command (after
    its preparation), so each one starts from the disk."""
    times = {n: [] for n in commands}
    peak = {n: 0 for n in commands}
    names = list(commands)
    if warmup and not cold:
        for n in names:
            if prepare:
                prepare(n)
            run_once(*commands[n])
    for r in range(runs):
        for n in (names if r % 2 == 0 else reversed(names)):
            if prepare:
                prepare(n)
            if cold:
                drop_caches()
            s, kib = run_once(*commands[n])
            times[n].append(s)
            peak[n] = max(peak[n], kib)
    return times, peak


def med(xs):
    return statistics.median(xs)


def spread(times, ours, peer, per_second=False):
    """The range of each command's times and of the ratios of its runs in turn
    (ours / peer, or peer / ours for a rate, as the row's ratio is)."""
    ratios = [(b / a if per_second else a / b) for a, b in zip(times[ours], times[peer])]
    rng = lambda xs: f"{min(xs):.2f}-{max(xs):.2f}"
    return (f"{len(ratios)} runs each: {ours} {rng(times[ours])} s, {peer} {rng(times[peer])} s,"
            f" ratio of each pair {rng(ratios)}")


def sync():
    os.sync()


def fresh_dir(path):
    if os.path.exists(path):
        shutil.rmtree(path)
    os.makedirs(path)


class Table:
    def __init__(self):
        self.rows = []

    def add(self, figure, ours, peer, ratio, target, met, note=""):
        # met None: a figure measured without a target.
        word = "-" if met is None else "yes" if met else "NO"
        self.rows.append((figure, ours, peer, ratio, target, word, note))
        print(f"  {figure}: {ratio} (target {target}) "
              f"{'measured' if met is None else 'met' if met else 'MISSED'}", file=sys.stderr,
              flush=True)

    def print(self, out=sys.stdout):
        head = ("figure", "Kestrune", "peer", "ratio", "target", "met")
        rows = [head] + [r[:6] for r in self.rows]
        widths = [max(len(str(r[i])) for r in rows) for i in range(6)]
        line = lambda r: "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"
        print(line(head), file=out)
        print("|" + "|".join("-" * (w + 2) for w in widths) + "|", file=out)
        for r in self.rows:
            print(line(r[:6]), file=out)
        notes = [r for r in self.rows if r[6]]
        if notes:
            print("", file=out)
            for r in notes:
                print(f"- {r[0]}: {r[6]}", file=out)


def more_reading_rows(table, raw, cli, taglib, more, runs):
    """Reading, files per second, for each format of the more collection:
    kestrune-cli info --more-formats against TagLib on the same files."""
    for kind, label in (("flac", "FLAC"), ("opus", "Opus"), ("m4a", "M4A")):
        folder = os.path.join(more, kind)
        files = sorted(os.path.join(kind, f) for f in os.listdir(folder))
        n = len(files)
        times, _ = side_by_side({"kestrune": ([cli, "info", "--more-formats"] + files, more),
                                 "taglib": ([taglib] + files, more)}, runs)
        raw["read_" + kind] = times
        k, t = med(times["kestrune"]), med(times["taglib"])
        ratio = t / k
        table.add(f"reading {n} {label} files, files/s", f"{n / k:,.0f}/s",
                  f"TagLib {n / t:,.0f}/s", f"{ratio:.2f}x", ">= 2x", ratio >= 2)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True, help="build folder")
    ap.add_argument("--corpus", required=True, help="root of make_corpus's output")
    ap.add_argument("--work", required=True, help="scratch folder on the corpus's file system")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--copy-runs", type=int, default=5)
    ap.add_argument("--json", help="also write the measurements here")
    ap.add_argument("--no-cold", action="store_true", help="skip the cold-cache rows")
    ap.add_argument("--more", help="root of make_corpus --more's output: a reading row per "
                    "format (FLAC, Opus, M4A)")
    ap.add_argument("--only-more", action="store_true", help="only the rows of --more")
    ap.add_argument("--only", choices=["journal", "albums"], help="time only these figures")
    args = ap.parse_args()

    bin_dir = os.path.abspath(args.bin)
    cli = os.path.join(bin_dir, "src/cli/kestrune-cli")
    taglib = os.path.join(bin_dir, "bench/taglib_info")
    scan = os.path.join(bin_dir, "bench/scan_bench")
    window = os.path.join(bin_dir, "bench/window_bench")
    journal = os.path.join(bin_dir, "bench/journal_bench")
    root = os.path.abspath(args.corpus)
    distinct = os.path.join(root, "distinct")
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    # The runs' journals go to the work folder, never the user's state folder.
    os.environ["XDG_STATE_HOME"] = os.path.join(work, "state")
    table = Table()
    raw = {}

    if args.more and args.only is None:
        more_reading_rows(table, raw, cli, taglib, os.path.abspath(args.more), args.runs)
        if args.only_more:
            table.print()
            if args.json:
                with open(args.json, "w") as f:
                    json.dump(raw, f, indent=1)
            return

    files_n = list_music(distinct, root)
    files_all = list_music(root, root)
    n, n_all = len(files_n), len(files_all)
    print(f"compare: {n} files to read and place, a tree of {n_all} to scan", file=sys.stderr)

    # Where the runs copy and move to, and the sources a move run takes.
    dest = os.path.join(work, "dest")
    src = os.path.join(work, "src")

    def empty_dest(_):
        fresh_dir(dest)
        sync()

    def fresh_sources(_):
        if os.path.exists(src):
            shutil.rmtree(src)
        subprocess.run(["cp", "-al", distinct, src], check=True)
        fresh_dir(dest)
        sync()

    def journal_rows():
        # The journal: the same run with and without it, copy and move.
        for mode, src_dir, prepare, limit in (("copy", distinct, empty_dest, 0.05),
                                              ("move", src, fresh_sources, 0.15)):
            times, _ = side_by_side(
                {"journaled": ([journal, mode, "journaled", dest, src_dir], None),
                 "plain": ([journal, mode, "plain", dest, src_dir], None)},
                args.copy_runs, prepare=prepare, warmup=False)
            raw[f"journal_{mode}"] = times
            j, p = med(times["journaled"]), med(times["plain"])
            table.add(f"journal, {mode} run, {n} files", f"{j:.2f} s", f"without {p:.2f} s",
                      f"{(j / p - 1) * 100:+.1f} %", f"<= +{limit * 100:.0f} %", j / p - 1 <= limit,
                      spread(times, "journaled", "plain"))

    def albums_rows():
        # Keeping albums together reads the album keys of every file before the
        # first is placed: the same plan, copy and move with --album-artist and
        # without it.
        for what, argv, src_dir, prepare in (
                ("plan (sort --dry-run)", ["--dry-run"], distinct, None),
                ("copy run", ["--copy"], distinct, empty_dest),
                ("move run", ["--move"], src, fresh_sources)):
            base = [cli, "sort", "--dest", dest] + argv
            if prepare is None:
                fresh_dir(dest)
            times, _ = side_by_side(
                {"albums": (base + ["--album-artist", src_dir], None),
                 "plain": (base + [src_dir], None)},
                args.copy_runs, prepare=prepare, warmup=prepare is None)
            raw[f"albums_{argv[0][2:]}"] = times
            a, p = med(times["albums"]), med(times["plain"])
            table.add(f"albums kept together, {what}, {n} files", f"{a:.2f} s",
                      f"without {p:.2f} s", f"{(a / p - 1) * 100:+.1f} %", "(measured)", None,
                      spread(times, "albums", "plain"))

    def finish():
        shutil.rmtree(dest, ignore_errors=True)
        shutil.rmtree(src, ignore_errors=True)
        if args.json:
            with open(args.json, "w") as f:
                json.dump(raw, f, indent=1)
        table.print()

    if args.only == "journal":
        journal_rows()
        finish()
        return
    if args.only == "albums":
        albums_rows()
        finish()
        return

    # Reading: files per second, output to /dev/null. The WAV files, which a
    # folder scan does not list, are read too.
    wavs = list_music(os.path.join(root, "wav"), root, READ_ONLY)
    files_read = files_n + wavs
    n_read = len(files_read)
    cold_skip = None if not args.no_cold else "skipped (--no-cold)"
    if cold_skip is None:
        cold_skip = can_drop_caches()

    def reading(cold):
        times, peak = side_by_side({"kestrune": ([cli, "info"] + files_read, root),
                                    "taglib": ([taglib] + files_read, root)}, args.runs,
                                   cold=cold)
        raw["read_cold" if cold else "read"] = times
        k, t = med(times["kestrune"]), med(times["taglib"])
        ratio = t / k
        table.add(f"{'cold cache: ' if cold else ''}reading {n_read} files, files/s",
                  f"{n_read / k:,.0f}/s", f"TagLib {n_read / t:,.0f}/s", f"{ratio:.2f}x", ">= 4x",
                  ratio >= 4, spread(times, "kestrune", "taglib", per_second=True))
        return peak

    peak = reading(cold=False)

    # Reading, peak memory: the list of names streamed from a file, for the N
    # files and for the whole tree. (Named on the command line, the names
    # themselves take memory in proportion to N, and 100,000 of them pass only
    # with a larger stack limit.)
    lists = {}
    for name, files in (("n", files_n), ("all", files_all)):
        lists[name] = os.path.join(work, f"list-{name}.txt")
        with open(lists[name], "w") as f:
            f.write("\n".join(files) + "\n")
    if n_all > n:
        small = max(run_once([cli, "info", "--files-from", lists["n"]], root)[1] for _ in range(2))
        big = max(run_once([cli, "info", "--files-from", lists["all"]], root)[1] for _ in range(2))
        big_t = run_once([taglib] + files_all, root)[1]
        raw["peak_kib"] = {"kestrune": [small, big], "taglib_argv": [peak["taglib"], big_t],
                           "kestrune_argv": [peak["kestrune"]]}
        growth = (big - small) / 1024
        table.add(f"reading, peak memory, {n} -> {n_all} files",
                  f"{small / 1024:.1f} -> {big / 1024:.1f} MB",
                  f"TagLib {peak['taglib'] / 1024:.1f} -> {big_t / 1024:.1f} MB",
                  f"{growth:+.1f} MB", "within +-5 MB", abs(growth) <= 5)

    # Folder scan of the whole tree, against find.
    find_cmd = ["find", root, "-type", "f", "(", "-iname", "*.mp3", "-o", "-iname", "*.ogg", "-o",
                "-iname", "*.wma", ")"]
    listed = int(subprocess.run([scan, root], capture_output=True, check=True).stdout)
    found = subprocess.run(find_cmd, capture_output=True, check=True).stdout.count(b"\n")
    if listed != found:
        raise RuntimeError(f"the scan lists {listed} files, find {found}")
    times, _ = side_by_side({"kestrune": ([scan, root], None), "find": (find_cmd, None)},
                            args.runs * 2)
    raw["scan"] = times
    k, f = med(times["kestrune"]), med(times["find"])
    table.add(f"folder scan, {n_all} files", f"{k * 1000:.0f} ms", f"find {f * 1000:.0f} ms",
              f"{k / f:.2f}x", "<= 1.5x", k / f <= 1.5)

    # Sorting run, copy mode, into an empty destination, against cp -rp (a
    # sorting run keeps the files' times, as cp -p does).
    def copying(cold):
        # The same run planned only (read every file, work out every target):
        # the part of a run that the peers have no counterpart for.
        times, _ = side_by_side(
            {"kestrune": ([cli, "sort", "--copy", "--dest", dest, distinct], None),
             "cp": (["cp", "-rp", distinct, dest + "/"], None),
             "plan": ([cli, "sort", "--dry-run", "--dest", dest, distinct], None)},
            args.copy_runs, prepare=empty_dest, warmup=False, cold=cold)
        raw["copy_cold" if cold else "copy"] = times
        k, c, plan = med(times["kestrune"]), med(times["cp"]), med(times["plan"])
        table.add(f"{'cold cache: ' if cold else ''}sorting run, copy, {n} files", f"{k:.2f} s",
                  f"cp -rp {c:.2f} s", f"{k / c:.2f}x", "<= 1.15x", k / c <= 1.15,
                  f"{spread(times, 'kestrune', 'cp')}; reading the tags and planning alone"
                  f" (sort --dry-run) take {plan:.2f} s = {plan / c:.2f}x cp's whole time")
        return plan

    plan = copying(cold=False)

    # Sorting run, move mode, on one file system, against find -exec mv.
    def moving(cold, plan):
        times, _ = side_by_side(
            {"kestrune": ([cli, "sort", "--move", "--dest", dest, src], None),
             "mv": (["find", src, "-type", "f", "-exec", "mv", "-t", dest, "{}", "+"], None)},
            args.copy_runs, prepare=fresh_sources, warmup=False, cold=cold)
        raw["move_cold" if cold else "move"] = times
        k, m = med(times["kestrune"]), med(times["mv"])
        # Cold, a run reads every file's ends from the disk, which mv never
        # opens: its bound is wider.
        limit = 4.0 if cold else 1.6
        table.add(f"{'cold cache: ' if cold else ''}sorting run, move, {n} files", f"{k:.2f} s",
                  f"find -exec mv {m:.2f} s", f"{k / m:.2f}x", f"<= {limit:g}x", k / m <= limit,
                  f"{spread(times, 'kestrune', 'mv')}; reading the tags and planning alone"
                  f" (sort --dry-run) take {plan:.2f} s = {plan / m:.2f}x the moves' whole time")

    moving(cold=False, plan=plan)
    journal_rows()
    albums_rows()

    # The same three with the page cache dropped before every command.
    if cold_skip:
        table.add("cold cache: reading, copy, move", "-", "-", "-", "-", False, cold_skip)
    else:
        reading(cold=True)
        cold_plan = copying(cold=True)
        moving(cold=True, plan=cold_plan)

    # The window: adding the whole tree, then a run over the corpus.
    if os.path.exists(window):
        fills, adds = [], []
        for _ in range(3):
            out = subprocess.run([window, "add", root], capture_output=True, check=True).stdout
            r = json.loads(out)
            fills.append(r["add_s"] - r["scan_s"])
            adds.append(r["add_s"])
        raw["window_add"] = {"fill_s": fills, "add_s": adds}
        fill = med(fills)
        table.add(f"window: list of {n_all} filled after the scan", f"{fill:.2f} s",
                  f"(scan+fill {med(adds):.2f} s)", "-", "< 1 s", fill < 1)

        def window_run(name):
            fresh_dir(dest)
            sync()

        wtimes = {"window": [], "cli": []}
        for r in range(args.copy_runs):
            for name in (["window", "cli"] if r % 2 == 0 else ["cli", "window"]):
                window_run(name)
                if name == "window":
                    out = subprocess.run([window, "run", distinct, dest], capture_output=True,
                                         check=True).stdout
                    wtimes["window"].append(json.loads(out)["run_s"])
                else:
                    wtimes["cli"].append(run_once([cli, "sort", "--dest", dest, distinct])[0])
        raw["window_run"] = wtimes
        w, c = med(wtimes["window"]), med(wtimes["cli"])
        table.add(f"window: run over {n} files (copy)", f"{w:.2f} s", f"kestrune-cli {c:.2f} s",
                  f"{w / c:.2f}x", "<= 1.25x", w / c <= 1.25)

    finish()


if __name__ == "__main__":
    main()
