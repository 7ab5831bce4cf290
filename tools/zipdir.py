#!/usr/bin/env python3
"""Zips one folder so that its Chinese file names survive every unzipper.

usage: zipdir.py BASE FOLDER OUT.zip   (FOLDER is taken relative to BASE)

Each name is stored in GBK, the code page that the unzipper built into a
Chinese Windows reads names in when a zip does not flag them as UTF-8, and
carries the UTF-8 name as well in an Info-ZIP Unicode Path field (0x7075),
which 7-Zip and Info-ZIP's unzip prefer. A name flagged as UTF-8 alone comes
out garbled in the Explorer of older Windows.
"""
import os
import struct
import sys
import zipfile
import zlib


class GbkZipInfo(zipfile.ZipInfo):
    def _encodeFilenameFlags(self):
        try:
            return self.filename.encode("ascii"), self.flag_bits
        except UnicodeEncodeError:
            return self.filename.encode("gbk"), self.flag_bits


def add(zf, path, arcname):
    info = GbkZipInfo.from_file(path, arcname)
    info.compress_type = zipfile.ZIP_DEFLATED
    if not arcname.isascii():
        stored = arcname.encode("gbk")
        field = struct.pack("<BI", 1, zlib.crc32(stored)) + arcname.encode("utf-8")
        info.extra = struct.pack("<HH", 0x7075, len(field)) + field
    if info.is_dir():
        zf.writestr(info, b"")
    else:
        with open(path, "rb") as f:
            zf.writestr(info, f.read())


def main():
    base, folder, out = sys.argv[1:4]
    with zipfile.ZipFile(out, "w") as zf:
        for top, dirs, files in os.walk(os.path.join(base, folder)):
            dirs.sort()
            rel = os.path.relpath(top, base).replace(os.sep, "/")
            add(zf, top, rel + "/")
            for name in sorted(files):
                add(zf, os.path.join(top, name), rel + "/" + name)


if __name__ == "__main__":
    main()
