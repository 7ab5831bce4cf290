#!/usr/bin/env python3
"""Damaged trees for the end-to-end scripts, with a manifest of what a scan
must make of every file, and the check of a tree against its manifest.

    tree.py sample ROOT MANIFEST          a small tree with every mark
    tree.py storm ROOT MANIFEST N SEED    N files in folders, about 5 % damaged
    tree.py check ROOT MANIFEST MODE      MODE: repaired (a finished scan with
                                          repair on) or partial (a scan cut
                                          short: each file untouched or fully
                                          repaired)
    tree.py snapshot ROOT                 every entry below ROOT with its
                                          content, size, mode, Wine's DOS
                                          attributes and last-write time, one
                                          line each, to compare two states
    tree.py rows WINROOT MANIFEST ROWS    the rows of one finished scan with
                                          repair on (INDEX<TAB>STATUS<TAB>PATH,
                                          UTF-8) against the manifest; WINROOT
                                          is the scanned folder as Windows
                                          names it

The file heads and the damage itself come from tools/make-sample-tree, so the
program is tried on the same kinds of file a person gets from that tool.
Prints what is wrong, one line each, and exits 1 when anything is.
"""
import hashlib
import importlib.machinery
import importlib.util
import json
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE_TOOL = os.path.join(HERE, "..", "..", "tools", "make-sample-tree")


def load_sample_tool():
    loader = importlib.machinery.SourceFileLoader("make_sample_tree", SAMPLE_TOOL)
    spec = importlib.util.spec_from_loader("make_sample_tree", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


SAMPLE = load_sample_tool()


def digest(content):
    return hashlib.sha256(content).hexdigest()


class Tree:
    """Writes files and folders and remembers what each must become."""

    def __init__(self, root):
        self.root = root
        self.files = []  # {path, before, after, final}
        self.inis = []
        os.makedirs(root, exist_ok=True)

    def _write(self, relative, content):
        path = os.path.join(self.root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        return path

    def healthy(self, relative, content):
        """A file the scan must leave exactly as it is."""
        self._write(relative, content)
        self.files.append({"path": relative, "before": digest(content), "after": digest(content),
                           "final": relative})

    def damaged(self, relative, content):
        """A damaged copy of content: its head inverted back, and the spaces at
        the end of its base name gone."""
        self._write(relative, SAMPLE.damage(content))
        folder, leaf = os.path.split(relative)
        stem, dot, extension = leaf.rpartition(".")
        final = os.path.join(folder, stem.rstrip(" ") + dot + extension) if dot else relative
        self.files.append({"path": relative, "before": digest(SAMPLE.damage(content)),
                           "after": digest(content), "final": final})

    def disguised(self, folder):
        """A folder made to look like the recycle bin."""
        ini = self._write(os.path.join(folder, "desktop.ini"), SAMPLE.DESKTOP_INI.encode("ascii"))
        SAMPLE.set_dos_attributes(ini, 0x7)
        SAMPLE.set_dos_attributes(os.path.dirname(ini), 0x6)
        self.inis.append(os.path.join(folder, "desktop.ini"))

    def save(self, manifest):
        with open(manifest, "w", encoding="utf-8") as f:
            json.dump({"files": self.files, "inis": self.inis}, f, ensure_ascii=False, indent=1)


def content_of(kind, size, salt=0):
    head = SAMPLE.HEADS[kind]
    body = SAMPLE.filler(head, size)
    if salt:  # files of one kind differ from each other past the head
        body = body[:100] + bytes((b + salt) & 0xFF for b in body[100:])
    return body


def make_sample(root, manifest):
    tree = Tree(root)
    for kind in SAMPLE.HEADS:
        tree.healthy("健康/" + kind, content_of(kind, 2000))
    tree.damaged("工作/报告 .pdf", content_of("报告.pdf", 3000, 1))
    tree.damaged("工作/letter .doc", content_of("letter.doc", 2000, 2))
    tree.damaged("工作/旧照片/photos  .zip", content_of("photos.zip", 5000, 3))  # two spaces
    tree.damaged("工作/旧照片/chart.png", content_of("chart.png", 2000, 4))  # no space
    tree.damaged("工作/旧照片/camera .jpg", content_of("camera.jpg", 2000, 5))
    tree.damaged("logo .bmp", content_of("logo.bmp", 100, 6))  # exactly the head
    tree.disguised("回收站样")
    tree.damaged("回收站样/备忘 .doc", content_of("letter.doc", 1500, 7))
    # Left alone: too short to test, an executable, an extension outside the
    # default list (the filter is on), and a folder whose name starts with a dot.
    tree.healthy("工作/short .pdf", SAMPLE.damage(content_of("报告.pdf", 60)))
    tree.healthy("工作/tool .exe", SAMPLE.damage(SAMPLE.filler(b"MZ\x90\x00", 500)))
    tree.healthy("工作/notes .txt", SAMPLE.damage(content_of("notes.txt", 400)))
    tree.healthy(".hidden/secret .pdf", SAMPLE.damage(content_of("报告.pdf", 800, 8)))
    tree.save(manifest)


def make_storm(root, manifest, count, seed):
    rng = random.Random(seed)
    tree = Tree(root)
    kinds = ["报告.pdf", "letter.doc", "photos.zip", "backup.rar", "chart.png", "smile.gif",
             "camera.jpg", "logo.bmp"]
    folders = max(1, count // 50)
    for i in range(count):
        folder = "目录%03d/子%d" % (i % folders, i % 3)
        kind = rng.choice(kinds)
        stem, extension = kind.rsplit(".", 1)
        content = content_of(kind, rng.randint(120, 4000), rng.randint(1, 255))
        if rng.random() < 0.05:
            spaces = " " * rng.choice([0, 1, 1, 2])
            tree.damaged("%s/%s%d%s.%s" % (folder, stem, i, spaces, extension), content)
        else:
            tree.healthy("%s/%s%d.%s" % (folder, stem, i, extension), content)
    for i in range(0, folders, 7):
        tree.disguised("目录%03d" % i)
    tree.save(manifest)


def file_digest(path):
    try:
        with open(path, "rb") as f:
            return digest(f.read())
    except OSError:
        return None


def check(root, manifest, mode):
    with open(manifest, encoding="utf-8") as f:
        expected = json.load(f)
    problems = []
    known = set()
    for entry in expected["files"]:
        path, final = entry["path"], entry["final"]
        known.update([path, final])
        at_path = file_digest(os.path.join(root, path))
        at_final = file_digest(os.path.join(root, final)) if final != path else at_path
        untouched = at_path == entry["before"] and (final == path or at_final is None)
        repaired = at_final == entry["after"] and (final == path or at_path is None)
        if entry["before"] == entry["after"]:
            if not untouched:
                problems.append("changed, but must be left alone: " + path)
        elif mode == "repaired" and not repaired:
            problems.append("not repaired: %s (at its name: %s, at %s: %s)" % (
                path, state(at_path, entry), final, state(at_final, entry)))
        elif mode == "partial" and not (untouched or repaired):
            problems.append("half repaired: %s (at its name: %s, at %s: %s)" % (
                path, state(at_path, entry), final, state(at_final, entry)))
    for ini in expected["inis"]:
        known.add(ini)
        if mode == "repaired" and os.path.exists(os.path.join(root, ini)):
            problems.append("desktop.ini not deleted: " + ini)
    for folder, _, names in os.walk(root):
        for name in names:
            relative = os.path.relpath(os.path.join(folder, name), root)
            if relative not in known:
                problems.append("a file no scan should make: " + relative)
    for line in problems:
        print(line)
    return 1 if problems else 0


FOLDER_ROW = "----------修复目录"
INI_ROW = "----------删除病毒文件"
REPAIRED_ROW = "修复"
RENAMED_ROW = "----------修复文件名"


def check_rows(winroot, manifest, rows_file):
    with open(manifest, encoding="utf-8") as f:
        expected = json.load(f)
    with open(rows_file, encoding="utf-8") as f:
        rows = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    win = lambda relative: winroot + "\\" + relative.replace("/", "\\")
    problems = []
    for number, row in enumerate(rows):
        if len(row) != 3 or row[0] != str(number):
            problems.append("row %d is not INDEX STATUS PATH numbered from 0: %r" % (number, row))
    rows = [row for row in rows if len(row) == 3]

    # Every folder that the walk enters, with its backslash; none below a
    # folder whose name starts with a dot.
    folders = {winroot + "\\"}
    for entry in expected["files"] + [{"path": ini} for ini in expected["inis"]]:
        parts = entry["path"].split("/")[:-1]
        for depth in range(1, len(parts) + 1):
            if parts[depth - 1].startswith("."):
                break
            folders.add(win("/".join(parts[:depth])) + "\\")
    got_folders = [row[2] for row in rows if row[1] == FOLDER_ROW]
    if sorted(got_folders) != sorted(folders):
        problems.append("folder rows %s, expected %s" % (sorted(got_folders), sorted(folders)))

    got_inis = sorted(row[2] for row in rows if row[1] == INI_ROW)
    if got_inis != sorted(win(ini) for ini in expected["inis"]):
        problems.append("deleted desktop.ini rows: %s" % got_inis)

    damaged = {win(e["path"]): e for e in expected["files"] if e["before"] != e["after"]}
    got_repaired = [row[2] for row in rows if row[1] == REPAIRED_ROW]
    if sorted(got_repaired) != sorted(damaged):
        problems.append("repaired rows %s, expected %s" % (sorted(got_repaired), sorted(damaged)))
    for i, row in enumerate(rows):
        if row[1] == REPAIRED_ROW and row[2] in damaged:
            entry = damaged[row[2]]
            follower = rows[i + 1] if i + 1 < len(rows) else None
            if entry["final"] != entry["path"]:
                want = [str(i + 1), RENAMED_ROW, os.path.basename(entry["final"])]
                if follower != want:
                    problems.append("after %s: %s, expected %s" % (row[2], follower, want))
            elif follower and follower[1] == RENAMED_ROW:
                problems.append("a rename row after %s, whose name was sound" % row[2])
    renames = sum(1 for e in damaged.values() if e["final"] != e["path"])
    if sum(1 for row in rows if row[1] == RENAMED_ROW) != renames:
        problems.append("%d rename rows, expected %d" % (
            sum(1 for row in rows if row[1] == RENAMED_ROW), renames))
    others = [row for row in rows if row[1] not in (FOLDER_ROW, INI_ROW, REPAIRED_ROW, RENAMED_ROW)]
    if others:
        problems.append("rows of no finding of this tree: %s" % others)
    for line in problems:
        print(line)
    return 1 if problems else 0


def state(found, entry):
    if found is None:
        return "missing"
    if found == entry["before"]:
        return "as damaged"
    if found == entry["after"]:
        return "repaired"
    return "other bytes"


def snapshot(root):
    lines = []
    for folder, folders, names in os.walk(root):
        for name in sorted(folders) + sorted(names):
            path = os.path.join(folder, name)
            st = os.lstat(path)
            # The attributes as Wine shows them to a program: hidden and
            # system from its extended attribute, read-only from the mode.
            try:
                dos = int(os.getxattr(path, "user.DOSATTRIB", follow_symlinks=False), 16) & 0x6
            except (OSError, ValueError):
                dos = 0
            content = "-" if os.path.isdir(path) else file_digest(path)
            lines.append("%s|mode=%o|dos=%x|size=%d|mtime=%d|%s" % (
                os.path.relpath(path, root), st.st_mode, dos,
                0 if os.path.isdir(path) else st.st_size, st.st_mtime_ns // 100, content))
    for line in sorted(lines):
        print(line)
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "sample":
        make_sample(argv[2], argv[3])
        return 0
    if len(argv) == 6 and argv[1] == "storm":
        make_storm(argv[2], argv[3], int(argv[4]), int(argv[5]))
        return 0
    if len(argv) == 5 and argv[1] == "check" and argv[4] in ("repaired", "partial"):
        return check(argv[2], argv[3], argv[4])
    if len(argv) == 3 and argv[1] == "snapshot":
        return snapshot(argv[2])
    if len(argv) == 5 and argv[1] == "rows":
        return check_rows(argv[2], argv[3], argv[4])
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
