#!/usr/bin/env python3
"""Measures the scan against the bare walk (the floor) over the same trees.

Run through tools/bench, which builds the programs, gives them a Wine prefix
of their own and a virtual display, and calls this with --build.

Every figure is taken in this one run: the floor and the scans take turns,
round after round, over the same tree (put back between rounds as it was, since
even a report-only scan deletes settings files and repairs names), and the
figures compared are medians of those rounds. Nothing here is a pass/fail
test; the targets are printed beside the ratios.
"""

import argparse
import json
import os
import platform
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import gentree  # noqa: E402

DAMAGED = "文件被破坏".encode("gbk")
INI_DELETED = "----------删除病毒文件".encode("gbk")
NAME_REPAIRED = "----------修复文件名".encode("gbk")
NAME_FAILED = "----------修复文件名失败".encode("gbk")

TARGETS = {
    "cli/floor": 1.15,
    "gui/cli": 1.25,
    "per-file 100k/10k": 1.25,
}


def win_path(p):
    return "Z:" + os.path.abspath(p).replace("/", "\\")


class Bench:
    def __init__(self, args):
        self.args = args
        self.bin = os.path.join(args.build, "bin")
        self.data = os.path.join(args.build, "bench-data")
        self.wine = [os.path.join(ROOT, "tools", "wine")]
        os.makedirs(self.data, exist_ok=True)
        self.fixer = win_path(self.exe("fixer"))
        self.gui = False
        self.answers = []
        self.median_answers = []
        self.light_answers = []
        # When in its scan each round's longest answer came, ms after the click.
        self.answers_at = []

    def exe(self, name):
        return os.path.join(self.bin, name + ".exe")

    def run(self, name, *argv, out=None, ok=(0,)):
        """Runs a program under Wine; returns (wall seconds, stdout bytes)."""
        cmd = self.wine + [self.exe(name)] + list(argv)
        sink = open(out, "wb") if out else subprocess.PIPE
        t0 = time.perf_counter()
        proc = subprocess.run(cmd, stdout=sink, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                              timeout=self.args.timeout)
        wall = time.perf_counter() - t0
        if out:
            sink.close()
            with open(out, "rb") as f:
                text = f.read()
        else:
            text = proc.stdout
        if proc.returncode not in ok:
            raise RuntimeError(f"{name} {' '.join(argv)} exited {proc.returncode}: "
                               f"{proc.stderr.decode(errors='replace')[-500:]}")
        return wall, text

    def tree(self, name, make, **params):
        """A tree under bench-data, made again only when its parameters changed."""
        root = os.path.join(self.data, name)
        mpath = gentree.manifest_path(root)
        if os.path.exists(mpath):
            with open(mpath) as f:
                manifest = json.load(f)
            if manifest.get("params") == params:
                gentree.restore(root)
                return manifest
        import shutil
        if os.path.exists(root):
            shutil.rmtree(root)
        os.makedirs(root)
        manifest = make(root, **params)
        manifest["params"] = params
        with open(mpath, "w") as f:
            json.dump(manifest, f, ensure_ascii=False)
        return manifest


def settle(root):
    """Puts the tree back and lets the disk catch up, so that no round pays
    for writing out what the round before it changed."""
    gentree.restore(root)
    os.sync()


def field(text, key):
    m = re.search(rb"\b" + key.encode() + rb"=(-?\d+)", text)
    return int(m.group(1)) if m else None


def first_number(text, word):
    m = re.search(rb"^" + word.encode() + rb" ([0-9.]+)", text, re.M)
    if not m:
        raise RuntimeError(f"no '{word}' line in: {text[:300]!r}")
    return float(m.group(1))


def count_rows(report, status):
    return sum(1 for line in report.splitlines() if status in line)


def verdict(ratio, target):
    return "meets" if ratio <= target else "MISSES"


def print_table(title, columns, rows):
    print(title)
    widths = [max(len(c), 9) for c in columns]
    print("  " + "  ".join(c.rjust(w) for c, w in zip(columns, widths)))
    for r in rows:
        print("  " + "  ".join((f"{v:.3f}" if isinstance(v, float) else str(v)).rjust(w)
                               for v, w in zip(r, widths)))


def tree_rounds(b, manifest):
    """Floor, console scan (its whole process) and in-process scan, in turns."""
    root = manifest["root"]
    w = win_path(root)
    report = os.path.join(b.data, "cli-report.txt")
    # cli-j: the console scan keeping a journal, as the window always does,
    # so that the window's own cost can be told from the journal's.
    kinds = ["floor", "cli", "cli-j", "inproc"]
    results = {k: [] for k in kinds}
    journal = os.path.join(b.data, "bench.journal")
    inner = {"floor": [], "inproc": []}
    checks = []
    gui_rows = []
    cli_rows = []

    def one(kind):
        settle(root)
        if kind == "floor":
            wall, out = b.run("bench-floor", w)
            inner["floor"].append(first_number(out, "floor"))
            return wall, out
        if kind == "cli":
            # Exit code 1: damaged files were found, as they are in this tree.
            wall, out = b.run("fixer-cli", "--no-journal", w, out=report, ok=(0, 1))
            return wall, out
        if kind == "cli-j":
            if os.path.exists(journal):
                os.remove(journal)
            return b.run("fixer-cli", "--journal", win_path(journal), w, out=report + ".j", ok=(0, 1))
        if kind in ("gui", "gui-5"):
            # The window is asked whether the scan box is still ticked every
            # 50 ms (gui), or every 5 ms (gui-5), which times the UI thread's
            # answers closely. Each question is a message across processes
            # through the Wine server, which the scan needs for every file
            # too; the scan is timed both ways and judged by the slower.
            _, out = b.run("bench-gui", b.fixer, w, "--probe-ms", "50" if kind == "gui" else "5")
            if field(out, "done") != 1:
                raise RuntimeError(f"the GUI scan did not finish: {out!r}")
            gui_rows.append(field(out, "rows"))
            if field(out, "same_dir") != 1 or field(out, "status_done") != 1:
                print(f"  a GUI round ended oddly: {out!r}")
            answer = float(re.search(rb"max_answer_ms=([0-9.]+)", out).group(1))
            if kind == "gui":
                b.light_answers.append(answer)
            else:
                b.answers.append(answer)
                b.answers_at.append(float(re.search(rb"worst_at_ms=([0-9.]+)", out).group(1)))
                b.median_answers.append(float(re.search(rb"median_answer_ms=([0-9.]+)", out).group(1)))
            return first_number(out, "gui"), out
        wall, out = b.run("bench-scan", w)
        inner["inproc"].append(first_number(out, "scan"))
        return wall, out

    # One round not counted: the first walk after the tree was written pays
    # for caches the later ones find warm.
    for k in kinds:
        one(k)
    gui = ["gui", "gui-5"] if b.gui else []
    for k in gui:
        results[k] = []
    for r in range(b.args.rounds):
        # The GUI scan is slow to repeat: it takes part in the first rounds only.
        these = kinds + (gui if r < b.args.gui_rounds else [])
        order = these[r % len(these):] + these[:r % len(these)]
        for k in order:
            wall, out = one(k)
            results[k].append(wall)
            if k == "cli":
                cli_rows.append(len(out.splitlines()))
                checks.append((count_rows(out, DAMAGED), count_rows(out, INI_DELETED),
                               count_rows(out, NAME_REPAIRED) - count_rows(out, NAME_FAILED)))
            elif k == "floor":
                floor_counts = out
    gentree.restore(root)

    rows = []
    for i in range(b.args.rounds):
        rows.append([i + 1, results["floor"][i], results["cli"][i], results["cli-j"][i], results["inproc"][i],
                     inner["floor"][i + 1], inner["inproc"][i + 1]]
                    + [results[k][i] if i < len(results[k]) else "" for k in gui])
    med = {k: statistics.median(v) for k, v in results.items()}
    imed = {k: statistics.median(v[1:]) for k, v in inner.items()}
    rows.append(["median", med["floor"], med["cli"], med["cli-j"], med["inproc"], imed["floor"], imed["inproc"]]
                + [med[k] for k in gui])
    print_table(f"\nTree {w}: {manifest['folders']} folders, {manifest['files']} files, "
                f"{manifest['damaged']} damaged, {len(manifest['renamed'])} names to repair, "
                f"{len(manifest['disguised'])} disguised folders. Seconds: floor, cli, cli-j (cli "
                f"keeping a journal, as the window does) and bench-scan are whole processes; floor(in) "
                f"and scan(in) are timed inside them; gui is from the click on the scan box until it "
                f"unticks itself, the window asked every 50 ms whether it has (gui-5: every 5 ms):",
                ["round", "floor", "cli", "cli-j", "bench-scan", "floor(in)", "scan(in)"] + gui, rows)
    print(f"  floor walked: dirs={field(floor_counts, 'dirs')} files={field(floor_counts, 'files')} "
          f"opened={field(floor_counts, 'opened')}")
    expected = (manifest["damaged"], len(manifest["disguised"]), len(manifest["renamed"]))
    seen = checks[-1]
    print(f"  console report rows (damaged, settings files deleted, names repaired): {seen}, "
          f"expected {expected}" + ("" if seen == expected else "  <-- differs"))
    if b.gui:
        print(f"  rows in the window at the end of each GUI round: {gui_rows}, the console printed "
              f"{sorted(set(cli_rows))}" + ("" if set(gui_rows) <= set(cli_rows) else "  <-- differs"))
    ratio = med["cli"] / med["floor"]
    iratio = imed["inproc"] / imed["floor"]
    out = {"floor": med["floor"], "cli": med["cli"], "ratio": ratio, "inproc_ratio": iratio,
           "files": manifest["files"]}
    if b.gui:
        slower = max(med["gui"], med["gui-5"])
        out["gui_ratio"] = slower / med["cli"]
        out["gui_journal_ratio"] = slower / med["cli-j"]
        out["gui_inproc_ratio"] = slower / imed["inproc"]
        out["gui50_ratio"] = med["gui"] / med["cli"]
        out["gui5_ratio"] = med["gui-5"] / med["cli"]
    return out


def flat_rounds(b):
    """Cost per file of the scan in one folder of 10 000 and one of 100 000."""
    sizes = [10000, 100000]
    trees = {n: b.tree(f"flat{n // 1000}k", gentree.make_flat, count=n, seed=2) for n in sizes}
    per = {(k, n): [] for k in ("floor", "scan") for n in sizes}
    for n in sizes:  # warm-up
        b.run("bench-floor", win_path(trees[n]["root"]))
    for _ in range(b.args.flat_rounds):
        for n in sizes:
            _, out = b.run("bench-floor", win_path(trees[n]["root"]))
            per[("floor", n)].append(first_number(out, "floor") / n)
            _, out = b.run("bench-scan", win_path(trees[n]["root"]))
            per[("scan", n)].append(first_number(out, "scan") / n)
    med = {k: statistics.median(v) * 1e6 for k, v in per.items()}
    rows = [[f"{n} files", med[("floor", n)], med[("scan", n)]] for n in sizes]
    print_table(f"\nOne folder, microseconds per file, median of {b.args.flat_rounds} rounds "
                f"(time inside the process):", ["folder", "floor", "scan"], rows)
    return {"scan": med[("scan", 100000)] / med[("scan", 10000)],
            "floor": med[("floor", 100000)] / med[("floor", 10000)]}


def gui_available(b):
    """True when the main window has a scan box that starts a scan."""
    if not os.path.exists(b.exe("fixer")):
        return False
    small = b.tree("small-clean", gentree.make_tree, scale=0.01, seed=3, clean=True)
    cmd = b.wine + [b.exe("bench-gui"), b.fixer, win_path(small["root"])]
    proc = subprocess.run(cmd, capture_output=True, stdin=subprocess.DEVNULL, timeout=120)
    if proc.returncode != 0:
        why = (proc.stdout + proc.stderr).decode("gbk", errors="replace").strip().splitlines()
        print(f"GUI: not measured ({why[-1] if why else 'exit ' + str(proc.returncode)})")
        return False
    return True


def gui_extras(b, manifest):
    """Pause and stop over the big tree; peak memory after a small and a
    hundred times larger tree, both without findings."""
    w = win_path(manifest["root"])
    pause, stop = [], []
    for _ in range(b.args.gui_rounds):
        settle(manifest["root"])
        _, out = b.run("bench-gui", b.fixer, w, "--pause-stop")
        pause.append(float(re.search(rb"pause_ms=([0-9.]+)", out).group(1)))
        stop.append(float(re.search(rb"stop_ms=([0-9.]+)", out).group(1)))
        if field(out, "resumed") != 1:
            print(f"  the scan did not go on after the second click on the pause box: {out!r}")
    gentree.restore(manifest["root"])
    mem = {}
    for name, scale in (("small-clean", 0.01), ("large-clean", 1.0)):
        t = b.tree(name, gentree.make_tree, scale=scale, seed=3, clean=True)
        peaks = []
        for _ in range(1):  # the peak hardly varies; each scan of the large tree is slow
            _, out = b.run("bench-gui", b.fixer, win_path(t["root"]))
            peaks.append((field(out, "peak_private"), field(out, "peak_working_set")))
        mem[name] = (statistics.median(p[0] for p in peaks), statistics.median(p[1] for p in peaks),
                     t["folders"], t["files"])
    print_table(f"\nGUI, {b.args.gui_rounds} rounds: pause and stop, from the click until the status "
                f"line stops changing, ms:", ["", "median", "worst"],
                [["pause", statistics.median(pause), max(pause)], ["stop", statistics.median(stop), max(stop)]])
    print_table("\nGUI peak memory after one scan, MB:", ["tree", "folders", "files", "private", "working"],
                [[k, v[2], v[3], v[0] / 2**20, v[1] / 2**20] for k, v in mem.items()])
    return {"pause": max(pause), "stop": max(stop),
            "mem_growth": (mem["large-clean"][0] - mem["small-clean"][0]) / 2**20,
            "ws_growth": (mem["large-clean"][1] - mem["small-clean"][1]) / 2**20}


def against_rounds(b, manifest):
    """This build's programs against those of another commit (tools/bench
    --against REV), in turns over the same tree: the console keeping a
    journal, as the window always does, and the window asked every 5 ms.
    Whole runs on a shared host differ by more than most changes do, so a
    change is only judged by rounds that alternate within one run."""
    root = manifest["root"]
    w = win_path(root)
    other = b.args.against_bin
    other_fixer = win_path(os.path.join(other, "fixer.exe"))
    journal = os.path.join(b.data, "against.journal")
    kinds = ["cli-j", "other cli-j"] + (["gui-5", "other gui-5"] if b.gui else [])
    times = {k: [] for k in kinds}
    answers = {k: [] for k in kinds if "gui" in k}

    def one(kind):
        settle(root)
        if "cli" in kind:
            if os.path.exists(journal):
                os.remove(journal)
            exe = os.path.join(other, "fixer-cli.exe") if kind.startswith("other") else b.exe("fixer-cli")
            cmd = b.wine + [exe, "--journal", win_path(journal), w]
            t0 = time.perf_counter()
            proc = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  stdin=subprocess.DEVNULL, timeout=b.args.timeout)
            wall = time.perf_counter() - t0
            if proc.returncode not in (0, 1):
                raise RuntimeError(f"{exe} exited {proc.returncode}: "
                                   f"{proc.stderr.decode(errors='replace')[-500:]}")
            return wall
        _, out = b.run("bench-gui", other_fixer if kind.startswith("other") else b.fixer, w,
                       "--probe-ms", "5")
        if field(out, "done") != 1:
            raise RuntimeError(f"the {kind} scan did not finish: {out!r}")
        answers[kind].append((float(re.search(rb"max_answer_ms=([0-9.]+)", out).group(1)),
                              float(re.search(rb"worst_at_ms=([0-9.]+)", out).group(1))))
        return first_number(out, "gui")

    for k in kinds:  # warm-up, not counted
        one(k)
    for k in answers:
        answers[k].clear()
    for r in range(b.args.rounds):
        order = kinds[r % len(kinds):] + kinds[:r % len(kinds)]
        for k in order:
            times[k].append(one(k))
    gentree.restore(root)
    med = {k: statistics.median(v) for k, v in times.items()}
    rows = [[i + 1] + [times[k][i] for k in kinds] for i in range(b.args.rounds)]
    rows.append(["median"] + [med[k] for k in kinds])
    print_table(f"\nThis build against {b.args.against_label} ({other}), in turns over the same tree, "
                f"seconds: cli-j is the whole console process keeping a journal, gui-5 the window "
                f"from the click until the scan box unticks itself, asked every 5 ms:",
                ["round"] + kinds, rows)
    print(f"  console keeping a journal, this / other: {med['cli-j'] / med['other cli-j']:.3f}")
    if b.gui:
        print(f"  window, this / other: {med['gui-5'] / med['other gui-5']:.3f}; window / console, "
              f"this {med['gui-5'] / med['cli-j']:.3f}, other {med['other gui-5'] / med['other cli-j']:.3f}")
        for k in ("gui-5", "other gui-5"):
            a = answers[k]
            print(f"  longest UI-thread answer of each round, {k}: "
                  f"{', '.join(f'{x:.1f} ms at {at:.0f} ms' for x, at in a)} "
                  f"(median {statistics.median(x for x, _ in a):.1f} ms, worst {max(x for x, _ in a):.1f})")


def profile(b, manifest):
    w = win_path(manifest["root"])
    gentree.restore(manifest["root"])
    _, out = b.run("bench-floor", "--profile", w)
    print("\nProfile of the floor over the tree:")
    print(out.decode("gbk", errors="replace").rstrip())
    gentree.restore(manifest["root"])
    _, out = b.run("bench-scan", "--profile", "--files", str(manifest["files"]), w)
    print("\nProfile of the scan over the tree (bench-scan, report mode):")
    print(out.decode("gbk", errors="replace").rstrip())
    gentree.restore(manifest["root"])


EXTRAS = ["size", "seek", "twolists", "dirattr", "ini", "dirid"]


def ablate(b, manifest):
    """The floor with one of the scan's further calls added at a time, in turns
    with the plain floor and the scan: what each call costs on this tree."""
    root = manifest["root"]
    w = win_path(root)
    kinds = ["floor"] + EXTRAS + ["scan"]
    times = {k: [] for k in kinds}
    for r in range(b.args.rounds + 1):
        for k in kinds[r % len(kinds):] + kinds[:r % len(kinds)]:
            settle(root)
            if k == "scan":
                _, out = b.run("bench-scan", w)
                t = first_number(out, "scan")
            else:
                _, out = b.run("bench-floor", *(["--also", k] if k != "floor" else []), w)
                t = first_number(out, "floor")
            if r:  # the first round warms up
                times[k].append(t)
    gentree.restore(root)
    med = {k: statistics.median(v) for k, v in times.items()}
    files, folders = manifest["files"], manifest["folders"]
    rows = [[k, med[k], 1e6 * (med[k] - med["floor"]) / files, 1e6 * (med[k] - med["floor"]) / folders,
             100 * (med[k] - med["floor"]) / med["floor"]] for k in kinds]
    print_table(f"\nWhat each further call costs: the floor with it added, {b.args.rounds} rounds, medians "
                f"timed inside the process ({files} files, {folders} folders):",
                ["floor plus", "seconds", "us/file", "us/folder", "% of floor"], rows)


def machine():
    cpu = "?"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    wine = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
    load = " ".join(f"{x:.1f}" for x in os.getloadavg())
    return (f"{os.cpu_count()} cores, {cpu}, {wine}, {platform.system()} {platform.release()}; "
            f"load average at the start: {load}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--scale", type=float, default=1.0,
                    help="tree size: 1 is 2000 folders and 20000 files")
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--flat-rounds", type=int, default=3)
    ap.add_argument("--no-flat", action="store_true", help="leave out the one-folder figures")
    ap.add_argument("--profile", action="store_true", help="add a table of the calls the scan makes")
    ap.add_argument("--ablate", action="store_true",
                    help="add the cost of each of the scan's further calls, one at a time")
    ap.add_argument("--gui-rounds", type=int, default=3)
    ap.add_argument("--no-gui", action="store_true", help="leave out the GUI figures")
    ap.add_argument("--timeout", type=float, default=900)
    ap.add_argument("--against-bin", help="the programs of another build, to run in turns with this one's")
    ap.add_argument("--against-label", default="another build")
    args = ap.parse_args()
    b = Bench(args)

    print(f"Machine: {machine()}")
    started = time.time()
    manifest = b.tree("tree", gentree.make_tree, scale=args.scale, seed=1)
    b.gui = not args.no_gui and gui_available(b)
    summary = {"tree": tree_rounds(b, manifest)}
    if b.gui:
        summary["gui"] = gui_extras(b, manifest)
    if not args.no_flat:
        summary["flat"] = flat_rounds(b)
    if args.profile:
        profile(b, manifest)
    if args.ablate:
        ablate(b, manifest)
    if args.against_bin:
        against_rounds(b, manifest)

    t = summary["tree"]
    print("\nRatios (medians of alternated rounds in this run):")
    print(f"  console scan / floor, process wall time: {t['ratio']:.3f} "
          f"(target <= {TARGETS['cli/floor']}: {verdict(t['ratio'], TARGETS['cli/floor'])})")
    print(f"  in-process scan / floor, inside the process: {t['inproc_ratio']:.3f}")
    if "flat" in summary:
        f = summary["flat"]
        print(f"  scan cost per file, 100 000 / 10 000 files in one folder: {f['scan']:.3f} "
              f"(target <= {TARGETS['per-file 100k/10k']}: {verdict(f['scan'], TARGETS['per-file 100k/10k'])}); "
              f"floor: {f['floor']:.3f}")
    if b.gui:
        g = summary["gui"]
        print(f"  GUI scan / console scan: {t['gui_ratio']:.3f} against the whole console process, "
              f"{t['gui_inproc_ratio']:.3f} against the in-process scan "
              f"(target <= {TARGETS['gui/cli']}: {verdict(t['gui_ratio'], TARGETS['gui/cli'])}); "
              f"the slower of the window asked every 50 ms ({t['gui50_ratio']:.3f}) and every 5 ms "
              f"({t['gui5_ratio']:.3f})")
        print(f"  GUI scan / console scan keeping a journal too: {t['gui_journal_ratio']:.3f} "
              f"(the window always keeps one, as the console does unless told --no-journal)")
        worst = max(b.answers + b.light_answers)
        print(f"  longest UI-thread answer while scanning: {worst:.1f} ms, median "
              f"{statistics.median(b.median_answers):.2f} ms (target <= 50: {verdict(worst, 50)}); "
              f"longest of each round asked every 5 ms, and when after the click: "
              f"{', '.join(f'{a:.1f} ms at {at:.0f} ms' for a, at in zip(b.answers, b.answers_at))}, "
              f"every 50 ms: {', '.join(f'{a:.1f}' for a in b.light_answers)} ms")
        print(f"  pause acts within {g['pause']:.1f} ms, stop within {g['stop']:.1f} ms, worst of "
              f"{args.gui_rounds} (target <= 50: {verdict(max(g['pause'], g['stop']), 50)})")
        print(f"  peak memory growth, small tree to one a hundred times larger: {g['mem_growth']:.2f} MB "
              f"private, {g['ws_growth']:.2f} MB working set (target < 5: {verdict(g['mem_growth'], 4.999)})")
    else:
        print("  GUI figures: not measured")
    print(f"\nTook {time.time() - started:.0f} s; load average at the end: "
          f"{' '.join(f'{x:.1f}' for x in os.getloadavg())}.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
