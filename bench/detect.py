#!/usr/bin/env python3
"""How well the damage test tells damaged files from healthy ones, over real
files of many formats.

Run through tools/bench-detect, which installs the sample packages, builds
fixer-cli and gives it a Wine prefix, and calls this with --cli.

It gathers real files (from this machine's /usr/share, /usr/include, /usr/lib
and /etc, from the sample packages, media and documents made with the real
encoders, and Chinese texts in GBK, Big5 and UTF-8), lays out two trees, one
healthy and one with every first 100 bytes inverted, runs the real
`fixer-cli.exe --all-extensions` over both, and prints per format how many
damaged copies were found and missed, and every healthy file that was judged
damaged. Only the first 100 bytes are ever judged, so each copy holds its
file's real head and real length and, past the head, a hole: tens of
thousands of files cost a few hundred megabytes of disk at most.
Nothing here is a pass/fail test.
"""

import argparse
import collections
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

DAMAGED = "文件被破坏".encode("gbk")
HEAD = 100
MIN_SIZE, MAX_SIZE = HEAD, 5481600
# The scan never tests these extensions, nor any that is part of this text,
# nor a name without an extension: such files get a further extension.
SKIPPED = ".exe.dll.sys.com.scr.ocx"
ROOTS = ["/usr/share", "/usr/include", "/usr/lib", "/etc"]

# (name, command) pairs run in the folder of made samples; {n} is a variant
# number, so each format gets files of several sizes and settings.
FF = "ffmpeg -hide_banner -loglevel error -y"
TONE = "-f lavfi -i sine=frequency={f}:duration={d}"
PICTURE = "-f lavfi -i testsrc=duration={d}:size={w}x{h}:rate=10"
MADE = [
    ("mp4", f"{FF} {PICTURE} {TONE} -c:v libx264 -c:a aac -shortest {{out}}"),
    ("mov", f"{FF} {PICTURE} {TONE} -c:v libx264 -c:a aac -shortest {{out}}"),
    ("m4a", f"{FF} {TONE} -c:a aac {{out}}"),
    ("3gp", f"{FF} -f lavfi -i testsrc=duration={{d}}:size=176x144:rate=10 {TONE} -ar 8000 -ac 1 "
            "-c:v h263 -c:a aac -shortest {out}"),
    ("mp3", f"{FF} {TONE} -c:a libmp3lame -id3v2_version 0 -write_xing {{x}} {{out}}"),
    ("id3.mp3", f"{FF} {TONE} -c:a libmp3lame {{out}}"),
    ("mp2", f"{FF} {TONE} -c:a mp2 {{out}}"),
    ("flac", f"{FF} {TONE} {{out}}"),
    ("ogg", f"{FF} {TONE} -c:a libvorbis {{out}}"),
    ("opus", f"{FF} {TONE} -c:a libopus {{out}}"),
    ("wav", f"{FF} {TONE} {{out}}"),
    ("wma", f"{FF} {TONE} -c:a wmav2 {{out}}"),
    ("mpg", f"{FF} {PICTURE} -c:v mpeg2video -f vob {{out}}"),
    ("vob", f"{FF} {PICTURE} {TONE} -c:v mpeg2video -c:a mp2 -shortest -f vob {{out}}"),
    ("mkv", f"{FF} {PICTURE} -c:v libx264 {{out}}"),
    ("webm", f"{FF} {PICTURE} -c:v libvpx {{out}}"),
    ("avi", f"{FF} {PICTURE} -c:v mpeg4 {{out}}"),
    ("flv", f"{FF} {PICTURE} -c:v flv {{out}}"),
    ("wmv", f"{FF} {PICTURE} -c:v wmv2 {{out}}"),
    ("tif", "convert -size {w}x{h} plasma:fractal -seed {n} {out}"),
    ("be.tif", "convert -size {w}x{h} plasma:fractal -seed {n} -define tiff:endian=msb {out}"),
    ("psd", "convert -size {w}x{h} plasma:fractal -seed {n} {out}"),
    ("bmp", "convert -size {w}x{h} plasma:fractal -seed {n} {out}"),
    ("jpg", "convert -size {w}x{h} plasma:fractal -seed {n} {out}"),
    ("gif", "convert -size {w}x{h} plasma:fractal -seed {n} {out}"),
    ("png", "convert -size {w}x{h} plasma:fractal -seed {n} {out}"),
    ("webp", "convert -size {w}x{h} plasma:fractal -seed {n} {out}"),
    ("heic", "convert -size {w}x{h} plasma:fractal -seed {n} in{n}.jpg && heif-enc -q 50 -o {out} in{n}.jpg"),
    ("cab", "gcab -c {z} {out} {doc}"),
    ("rtf", "enscript -q -w rtf -o {out} {doc}"),
    ("html", "enscript -q -w html -o {out} {doc}"),
    ("gz", "gzip -c {doc} > {out}"),
    ("7z", "7z a -bd -mx={x} {out} {doc} >/dev/null"),
]
VARIANTS = 12


def ext_of(name):
    base = os.path.basename(name)
    if "." not in base.strip("."):
        return "(none)"
    e = base.rsplit(".", 1)[1].lower()
    return e if re.fullmatch(r"[a-z0-9_+-]{1,10}", e) else "(other)"


def gather_machine(per_ext, rng):
    by_ext = collections.defaultdict(list)
    for root in ROOTS:
        for d, dirs, files in os.walk(root):
            dirs[:] = [x for x in dirs if not os.path.islink(os.path.join(d, x))]
            for f in files:
                p = os.path.join(d, f)
                try:
                    if os.path.islink(p) or not os.path.isfile(p):
                        continue
                    size = os.path.getsize(p)
                except OSError:
                    continue
                if MIN_SIZE <= size <= MAX_SIZE:
                    by_ext[ext_of(f)].append(p)
    chosen = []
    for e, paths in sorted(by_ext.items()):
        rng.shuffle(paths)
        chosen += [(e, p) for p in paths[:per_ext]]
    return chosen


def format_name(fmt):
    return {"be.tif": "tif big-endian", "id3.mp3": "mp3 with ID3"}.get(fmt, fmt)


def make_media(folder):
    os.makedirs(folder, exist_ok=True)
    doc = "/usr/share/common-licenses/GPL-3"
    made = []
    for fmt, command in MADE:
        for n in range(VARIANTS):
            out = f"m{n}.{fmt}"
            cmd = command.format(out=out, n=n, f=220 + 110 * n, d=1 + n % 3, w=32 + 16 * n,
                                 h=24 + 8 * n, x=n % 2, z="-z" if n % 2 else "", doc=doc)
            p = os.path.join(folder, out)
            # Made once per work folder: a second run over it reuses them.
            if os.path.exists(p) and os.path.getsize(p) >= MIN_SIZE:
                made.append((format_name(fmt), p))
                continue
            r = subprocess.run(cmd, shell=True, cwd=folder, capture_output=True)
            if r.returncode == 0 and os.path.exists(p) and os.path.getsize(p) >= MIN_SIZE:
                made.append((format_name(fmt), p))
            elif n == 0:
                print(f"detect: could not make .{fmt}: {r.stderr.decode(errors='replace')[-200:]}",
                      file=sys.stderr)
                break
    return made


# Chinese texts written for this benchmark, a few starting with the
# characters whose Big5 lead byte A4 inverts to "[".
OWN_TEXTS = [
    "不要在雨中等待，已經是第三次了。我們約好在車站見面，可是你一直沒有來。",
    "中華文化源遠流長，詩詞書畫都是寶貴的遺產。今天我們在課堂上讀了幾首唐詩。",
    "一年之計在於春，一日之計在於晨。每天早上起來，先喝一杯溫水，再出去走走。",
    "已經到了下班的時間，辦公室裡還有很多人在加班。明天要交的報告還沒有寫完。",
    "美丽的校园里，每一位同学都在认真学习。门口的公告栏贴着下周的考试安排。",
    "讲座通知：本周五下午三点在礼堂举行，请各位老师和同学准时参加，不要迟到。",
    "[设置]\r\n名称=资料备份\r\n路径=D:\\资料\\备份\r\n间隔=每天\r\n",
]


def chinese_texts(folder):
    """GBK, Big5 and UTF-8 texts from the fortunes-zh package and our own."""
    os.makedirs(folder, exist_ok=True)
    pieces = list(OWN_TEXTS)
    for name in ("chinese", "tang300", "song100"):
        path = f"/usr/share/games/fortunes/{name}"
        if not os.path.exists(path):
            continue
        text = re.sub(r"\x1b\[[0-9;]*m", "", open(path, encoding="utf-8", errors="ignore").read())
        entries = [e.strip("\n") for e in text.split("\n%\n") if e.strip()]
        # Runs of entries of a few hundred bytes, each a text file's start.
        run = ""
        for e in entries:
            run += e.replace("\n", "\r\n") + "\r\n"
            if len(run.encode("utf-8")) >= 300:
                pieces.append(run)
                run = ""
    cut = "\n@@@@\n"
    simplified = cut.join(pieces)
    r = subprocess.run(["opencc", "-c", "s2t.json"], input=simplified.encode("utf-8"),
                       capture_output=True)
    traditional = r.stdout.decode("utf-8").split(cut) if r.returncode == 0 else []
    made = []
    for kind, texts, codec in (("gbk", pieces, "gbk"), ("big5", traditional, "big5"),
                               ("utf8", pieces, "utf-8")):
        for i, t in enumerate(texts):
            # A character the code page lacks is left out; the rest is
            # still a real text in it.
            data = (t * 3).encode(codec, errors="ignore")
            p = os.path.join(folder, f"{kind}{i}.txt")
            with open(p, "wb") as f:
                f.write(data)
            made.append((f"txt-{kind}", p))
    return made


def lay_out(files, tree, damaged):
    """Each file as f<N>.<ext>: its head (inverted when damaged) and a hole up
    to its real length. Returns the map of name to (format, source)."""
    os.makedirs(tree)
    names = {}
    for n, (fmt, src) in enumerate(files):
        ext = os.path.basename(src).rsplit(".", 1)[1].lower() if "." in os.path.basename(src) else ""
        if not re.fullmatch(r"[a-z0-9_+-]{1,10}", ext) or SKIPPED.find(ext) != -1:
            ext = (ext + "_" if re.fullmatch(r"[a-z0-9_+-]{1,10}", ext) else "") + "x_"
        name = f"f{n}.{ext}"
        with open(src, "rb") as f:
            head = f.read(HEAD)
        size = os.path.getsize(src)
        if damaged:
            head = bytes(b ^ 0xFF for b in head)
        sub = os.path.join(tree, str(n // 1000))
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, name), "wb") as f:
            f.write(head)
            f.truncate(size)
        names[f"{n // 1000}\\{name}"] = (fmt, src)
    return names


def scan(cli, tree):
    win = "Z:" + os.path.abspath(tree).replace("/", "\\")
    # Into a file, not a pipe: services Wine starts along with the program
    # inherit its handles and would hold a pipe open long after it ended.
    with tempfile.TemporaryFile() as out:
        code = subprocess.run(cli + ["--all-extensions", win], stdout=out,
                              stderr=subprocess.DEVNULL).returncode
        out.seek(0)
        rows = out.read()
    if code not in (0, 1):
        sys.exit(f"detect: fixer-cli ended with {code}")
    found = set()
    prefix = (win + "\\").encode("gbk").lower()
    for line in rows.splitlines():
        parts = line.rstrip(b"\r").split(b"\t")
        if len(parts) == 3 and parts[1] == DAMAGED and parts[2].lower().startswith(prefix):
            found.add(parts[2][len(prefix):].decode("gbk"))
    return found


def file_types(paths):
    """What `file` calls each one, up to its first comma (its detail)."""
    with tempfile.NamedTemporaryFile("w", delete=False) as f:
        f.write("\n".join(paths))
    r = subprocess.run(["file", "-b", "-n", "-f", f.name], capture_output=True, text=True,
                       errors="replace")
    os.unlink(f.name)
    types = [line.split(",")[0].strip()[:58] for line in r.stdout.splitlines()]
    return types if len(types) == len(paths) else ["?"] * len(paths)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--cli", required=True, help="command that runs fixer-cli.exe (space-separated)")
    ap.add_argument("--work", help="folder for the trees (a new temporary one by default)")
    ap.add_argument("--per-ext", type=int, default=1500, help="files at most per extension from the machine")
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    work = args.work or tempfile.mkdtemp(prefix="fixer-detect-")
    if os.path.exists(os.path.join(work, "healthy")):
        shutil.rmtree(os.path.join(work, "healthy"))
        shutil.rmtree(os.path.join(work, "damaged"), ignore_errors=True)

    files = gather_machine(args.per_ext, rng)
    files += [(f"made {e}", p) for e, p in make_media(os.path.join(work, "made"))]
    files += chinese_texts(os.path.join(work, "chinese"))
    types = file_types([p for _, p in files])
    healthy_names = lay_out(files, os.path.join(work, "healthy"), False)
    lay_out(files, os.path.join(work, "damaged"), True)
    cli = args.cli.split()
    false_alarms = scan(cli, os.path.join(work, "healthy"))
    found = scan(cli, os.path.join(work, "damaged"))

    rows = collections.defaultdict(lambda: [0, 0, 0])  # files, found, healthy judged damaged
    by_type = collections.defaultdict(lambda: [0, 0, 0])
    for (name, (fmt, src)), kind in zip(healthy_names.items(), types):
        rows[fmt][0] += 1
        rows[fmt][1] += name in found
        rows[fmt][2] += name in false_alarms
        by_type[kind][0] += 1
        by_type[kind][1] += name in found
        by_type[kind][2] += name in false_alarms

    print(f"{len(files)} real files, {len(rows)} extensions, {len(by_type)} file types (by `file`)")
    print(f"healthy files judged damaged: {len(false_alarms)}")
    for name in sorted(false_alarms):
        fmt, src = healthy_names[name]
        with open(src, "rb") as f:
            print(f"  {src} ({fmt}): {f.read(16).hex(' ')}")
    print(f"damaged copies found: {len(found)} of {len(files)}\n")
    print(f"{'format':<16}{'files':>7}{'found':>7}{'missed':>7}{'healthy judged damaged':>24}")
    for fmt, (n, hit, bad) in sorted(rows.items(), key=lambda kv: (-kv[1][1] / kv[1][0], kv[0])):
        print(f"{fmt:<16}{n:>7}{hit:>7}{n - hit:>7}{bad:>24}")
    print(f"\n{'file type (by file)':<60}{'files':>7}{'found':>7}{'missed':>7}{'judged damaged':>16}")
    for kind, (n, hit, bad) in sorted(by_type.items(), key=lambda kv: (-kv[1][0], kv[0])):
        print(f"{kind:<60}{n:>7}{hit:>7}{n - hit:>7}{bad:>16}")
    print(f"\ntrees in {work}", file=sys.stderr)


if __name__ == "__main__":
    main()
