#!/usr/bin/env python3
"""Lays out trees for the benchmarks, straight on the Unix side of the Wine drive.

  gentree.py tree DIR [--scale N] [--seed S] [--clean]
                                              a tree shaped like a user's disk
  gentree.py flat DIR COUNT [--seed S]         one folder holding COUNT files
  gentree.py restore DIR                       puts back the marks a scan removed

A tree carries the three marks of the malware: folders disguised as the
recycle bin (hidden and system, with a hidden and system desktop.ini inside),
files whose first 100 bytes are inverted, and damaged files whose base name
ends in a space (0x20 or the ideographic space). Wine keeps hidden and system
in the user.DOSATTRIB extended attribute as "0x<hex>", so that is where they
are written here. What was marked is kept in DIR.manifest.json beside the tree
(outside it, so no scan lists it); `restore` uses it to undo what a
report-only scan changes (settings files deleted, folder attributes reset,
names repaired), so that every round of a benchmark walks the same tree.
"""

import argparse
import json
import os
import random
import shutil
import sys

HIDDEN_SYSTEM = b"0x6"  # FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM
MIN_SIZE, MAX_SIZE, HEAD = 10, 5481600, 100

DESKTOP_INI = (b"[.ShellClassInfo]\r\n"
               b"CLSID={645FF040-5081-101B-9F08-00AA002F954E}\r\n"
               b"LocalizedResourceName=@%SystemRoot%\\system32\\shell32.dll,-8964\r\n")

OLE = bytes.fromhex("D0CF11E0A1B11AE1") + bytes(16) + bytes.fromhex("3E000300FEFF0900")
ZIP = b"PK\x03\x04\x14\x00\x06\x00\x08\x00"
# extension -> (weight, head). A head that begins with one of the signatures
# the scan knows makes a file the scan can tell is damaged once inverted.
TYPES = {
    "pdf": (10, b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog >>\n"),
    "doc": (8, OLE), "xls": (5, OLE), "ppt": (3, OLE),
    "docx": (5, ZIP), "xlsx": (3, ZIP), "pptx": (1, ZIP),
    "rar": (3, b"Rar!\x1a\x07\x00\xcf\x90\x73\x00\x00\x0d\x00"),
    "zip": (4, ZIP),
    "7z": (2, b"7z\xbc\xaf\x27\x1c\x00\x04"),
    "jpg": (14, b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x01\x00H\x00H\x00\x00"),
    "gif": (3, b"GIF89a\x10\x00\x10\x00\x80\x00\x00"),
    "png": (6, b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR"),
    "bmp": (2, b"BM\x36\x03\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00"),
    "avi": (2, b"RIFF\x00\x10\x00\x00AVI LIST"),
    "wav": (1, b"RIFF\x00\x10\x00\x00WAVEfmt "),
    "mkv": (1, b"\x1a\x45\xdf\xa3\x01\x00\x00\x00"),
    "rmvb": (1, b".RMF\x00\x00\x00\x12\x00\x01"),
    "wmv": (1, bytes.fromhex("3026B2758E66CF11A6D900AA0062CE6C")),
    "flv": (1, b"FLV\x01\x05\x00\x00\x00\x09"),
    "swf": (1, b"FWS\x0a\x00\x10\x00\x00"),
    "mp3": (3, b"ID3\x03\x00\x00\x00\x00\x0f\x76"),
    "txt": (6, None), "log": (2, None), "ini": (1, None), "html": (2, None),
    "cpp": (2, None), "h": (1, None), "xml": (1, None), "csv": (1, None),
    "exe": (2, b"MZ\x90\x00\x03\x00\x00\x00\x04\x00\x00\x00\xff\xff"),
    "dll": (2, b"MZ\x90\x00\x03\x00\x00\x00\x04\x00\x00\x00\xff\xff"),
    "dat": (2, b""), "tmp": (1, b""), "": (1, b""),
}
# Types the console scan tests by default and can tell from their inverse.
DAMAGEABLE = ["pdf", "doc", "xls", "ppt", "rar", "zip", "7z", "jpg", "png", "avi", "rmvb"]

TOP = ["Documents", "Pictures", "Music", "Videos", "Downloads", "Desktop", "Projects",
       "我的文档", "照片", "工作", "下载", "备份", "课件", "Program Files"]
WORDS = ["2019", "2020", "2021", "2022", "2023", "old", "new", "misc", "scans", "invoices",
         "holiday", "family", "report", "thesis", "src", "assets", "draft", "final",
         "合同", "报告", "资料", "旅行", "会议", "数据", "客户", "图片", "项目", "归档"]
NAMES = ["report", "photo", "IMG", "scan", "notes", "budget", "invoice", "letter", "slides",
         "song", "clip", "setup", "data", "readme", "backup", "会议纪要", "年终总结",
         "合同", "照片", "简历", "说明", "报价单", "课件", "论文"]
TEXT = ("第一章 概述\r\nThe quarter closed with revenue up 4 per cent.\r\n"
        "会议时间：周三下午三点。\r\n").encode("gbk")


class Layout:
    def __init__(self, seed):
        self.rnd = random.Random(seed)
        self.pad = bytes(self.rnd.getrandbits(8) for _ in range(1 << 16))
        self.kinds = list(TYPES)
        self.weights = [TYPES[k][0] for k in self.kinds]

    def content(self, ext, size):
        head = TYPES[ext][1]
        if head is None:
            body = TEXT * (size // len(TEXT) + 1)
            return body[:size]
        if head == b"":
            head = bytes([self.rnd.randrange(1, 256)])  # whatever is there
        start = self.rnd.randrange(len(self.pad) // 2)
        data = head + self.pad[start:start + max(0, size - len(head))]
        while len(data) < size:
            data += self.pad[:size - len(data)]
        return data[:size]

    def size(self):
        r = self.rnd.random()
        if r < 0.01:
            return self.rnd.randrange(1, MIN_SIZE)           # below the size filter
        if r < 0.04:
            return self.rnd.randrange(MIN_SIZE, HEAD)        # listed, opened, too short
        # Most files a few hundred bytes to a few KB: the walk's cost is per
        # file, not per byte, and a small tree is quick to lay out.
        return int(120 * (60 ** self.rnd.random()))


def write(path, data, attrib=None):
    with open(path, "wb") as f:
        f.write(data)
    if attrib:
        os.setxattr(path, "user.DOSATTRIB", attrib)


def disguise(folder):
    write(os.path.join(folder, "desktop.ini"), DESKTOP_INI, HIDDEN_SYSTEM)
    os.setxattr(folder, "user.DOSATTRIB", HIDDEN_SYSTEM)


def make_files(lay, folder, count, manifest, used, damaged_share=0.03, spaces=True):
    for _ in range(count):
        ext = lay.rnd.choices(lay.kinds, lay.weights)[0]
        size = lay.size()
        damaged = ext in DAMAGEABLE and size >= HEAD and lay.rnd.random() < damaged_share * 1.8
        stem = f"{lay.rnd.choice(NAMES)}_{lay.rnd.randrange(100000)}"
        pad = ""
        if damaged and lay.rnd.random() < 0.4:
            # An ideographic space alone at the end is left as it is; one
            # followed by a plain space goes with it.
            pad = "\u3000 " if lay.rnd.random() < 0.2 else " " * lay.rnd.randrange(1, 3)
        elif spaces and lay.rnd.random() < 0.002:
            pad = " "  # a healthy file whose name ends in a space stays as it is
        name = stem + pad + ("." + ext if ext else "")
        if (folder, name.lower()) in used or (pad and (folder, (stem + "." + ext).lower()) in used):
            continue
        used.add((folder, name.lower()))
        if pad:
            used.add((folder, (stem + "." + ext).lower()))
        data = lay.content(ext, size)
        if damaged:
            data = bytes(b ^ 0xFF for b in data[:HEAD]) + data[HEAD:]
        path = os.path.join(folder, name)
        write(path, data)
        manifest["files"] += 1
        if MIN_SIZE <= size <= MAX_SIZE:
            manifest["considered"] += 1
        if damaged:
            manifest["damaged"] += 1
            if pad:
                manifest["renamed"].append([path, os.path.join(folder, stem + "." + ext)])


def make_tree(root, scale, seed, clean=False):
    """clean: none of the marks, so a scan finds nothing to repair."""
    lay = Layout(seed)
    nfolders, nfiles = int(2000 * scale), int(20000 * scale)
    manifest = {"root": root, "folders": 1, "files": 0, "considered": 0, "damaged": 0,
                "renamed": [], "disguised": []}
    folders = [(root, 0)]
    for top in TOP:
        p = os.path.join(root, top)
        os.mkdir(p)
        folders.append((p, 1))
    while len(folders) < nfolders:
        parent, depth = lay.rnd.choice(folders)
        if depth >= 9:
            continue
        name = f"{lay.rnd.choice(WORDS)} {lay.rnd.randrange(1000)}"
        p = os.path.join(parent, name)
        if os.path.exists(p):
            continue
        os.mkdir(p)
        folders.append((p, depth + 1))
    manifest["folders"] = len(folders)
    # A few folders the walk must leave alone, as a user's disk has them.
    for p, _ in lay.rnd.sample(folders, min(20, len(folders))):
        hidden = os.path.join(p, ".git")
        if not os.path.exists(hidden):
            os.mkdir(hidden)
            write(os.path.join(hidden, "HEAD"), b"ref: refs/heads/main\n")
    # Files: most folders hold a few, some hold very many.
    shares = [lay.rnd.paretovariate(1.2) for _ in folders]
    total = sum(shares)
    used = set()
    for (p, _), s in zip(folders, shares):
        make_files(lay, p, int(round(nfiles * s / total)), manifest, used,
                   damaged_share=0.0 if clean else 0.03, spaces=not clean)
    # A few files past the size filter; sparse, so they cost no disk.
    for p, _ in lay.rnd.sample(folders, min(5, len(folders))):
        with open(os.path.join(p, f"movie_{lay.rnd.randrange(1000)}.mkv"), "wb") as f:
            f.truncate(MAX_SIZE + 1 + lay.rnd.randrange(1 << 24))
    for p, _ in [] if clean else lay.rnd.sample(folders[1:], max(1, len(folders) // 50)):
        disguise(p)
        manifest["disguised"].append(p)
    return manifest


def make_flat(root, count, seed):
    lay = Layout(seed)
    manifest = {"root": root, "folders": 1, "files": 0, "considered": 0, "damaged": 0,
                "renamed": [], "disguised": []}
    # No names with spaces here: a scan leaves this tree as it found it.
    used = set()
    while manifest["files"] < count:
        before = manifest["files"]
        make_files(lay, root, count - before, manifest, used, damaged_share=0.0, spaces=False)
    return manifest


def manifest_path(root):
    return os.path.normpath(root) + ".manifest.json"


def restore(root):
    with open(manifest_path(root)) as f:
        manifest = json.load(f)
    for marked, repaired in manifest["renamed"]:
        if not os.path.exists(marked) and os.path.exists(repaired):
            os.rename(repaired, marked)
    for p in manifest["disguised"]:
        ini = os.path.join(p, "desktop.ini")
        if not os.path.exists(ini):
            write(ini, DESKTOP_INI, HIDDEN_SYSTEM)
        os.setxattr(p, "user.DOSATTRIB", HIDDEN_SYSTEM)
    return manifest


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="cmd", required=True)
    t = sub.add_parser("tree")
    t.add_argument("dir")
    t.add_argument("--scale", type=float, default=1.0)
    t.add_argument("--seed", type=int, default=1)
    t.add_argument("--clean", action="store_true", help="none of the marks")
    fl = sub.add_parser("flat")
    fl.add_argument("dir")
    fl.add_argument("count", type=int)
    fl.add_argument("--seed", type=int, default=2)
    r = sub.add_parser("restore")
    r.add_argument("dir")
    args = ap.parse_args()

    if args.cmd == "restore":
        restore(args.dir)
        return 0
    root = os.path.abspath(args.dir)
    if os.path.exists(root):
        shutil.rmtree(root)
    os.makedirs(root)
    if args.cmd == "tree":
        manifest = make_tree(root, args.scale, args.seed, args.clean)
    else:
        manifest = make_flat(root, args.count, args.seed)
    with open(manifest_path(root), "w") as f:
        json.dump(manifest, f, ensure_ascii=False)
    print(f"{root}: {manifest['folders']} folders, {manifest['files']} files, "
          f"{manifest['considered']} within the size filter, {manifest['damaged']} damaged, "
          f"{len(manifest['renamed'])} names to repair, {len(manifest['disguised'])} disguised folders")
    return 0


if __name__ == "__main__":
    sys.exit(main())
