#!/usr/bin/env bash
# The release package of one architecture: a zip named with version and
# architecture, holding stripped programs of that architecture, the guide in
# GBK and the license; its programs start under Wine from the unpacked folder.
#   package_test.sh ARCH
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
arch=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d /tmp/fixer-package-test.XXXXXX)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$here/tools/package" --arch "$arch" --out "$work/dist" >"$work/package.log" 2>&1 ||
  { cat "$work/package.log"; fail "tools/package failed"; }
zips=("$work"/dist/CorvaneFixer-*-"$arch".zip)
[ ${#zips[@]} = 1 ] && [ -f "${zips[0]}" ] || fail "no CorvaneFixer-VERSION-$arch.zip in $(ls "$work/dist")"
name=$(basename "${zips[0]}" .zip)
[[ $name =~ ^CorvaneFixer-[0-9]+\.[0-9]+-$arch$ ]] || fail "zip name $name"

mkdir "$work/unpacked"
python3 - "${zips[0]}" "$work/unpacked" <<'PY'
import sys, zipfile
zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])
PY
dir=$work/unpacked/$name
for f in fixer.exe fixer-cli.exe LICENSE.txt; do [ -f "$dir/$f" ] || fail "$f is missing"; done
# The guide is stored under its GBK name, with the UTF-8 one beside it, and
# reads as GBK text with CRLF lines.
python3 - "${zips[0]}" "$name" <<'PY' || fail "the guide's name is not stored in GBK with a UTF-8 field"
import struct, sys, zipfile
zf = zipfile.ZipFile(sys.argv[1])
want = (sys.argv[2] + "/使用说明.txt")
raw = [i for i in zf.infolist() if i.orig_filename.encode("cp437", "replace") == want.encode("gbk")
       or i.filename == want]
assert raw, [i.filename for i in zf.infolist()]
info = raw[0]
assert not (info.flag_bits & 0x800)
assert struct.unpack("<H", info.extra[:2])[0] == 0x7075
assert info.extra[9:].decode("utf-8") == want
PY
guide=$(find "$dir" -maxdepth 1 -name '*.txt' ! -name LICENSE.txt | head -n 1)
[ -n "$guide" ] || fail "no guide"
iconv -f GBK -t UTF-8 "$guide" >"$work/guide.txt" || fail "the guide is not GBK"
grep -q '修复文件' "$work/guide.txt" || fail "the guide does not speak of 修复文件"
grep -q 'journals' "$work/guide.txt" || fail "the guide does not say where the journals are"
grep -q $'\r$' "$guide" || fail "the guide has no CRLF lines"
grep -q 'Independent JPEG Group' "$dir/LICENSE.txt" || fail "LICENSE.txt lacks libjpeg's notice"

for exe in fixer fixer-cli; do
  [ "$("$here/tools/wine" --arch-of "$dir/$exe.exe")" = "$arch" ] || fail "$exe.exe is not an $arch program"
  if "$arch-w64-mingw32-objdump" -h "$dir/$exe.exe" | grep -q '\.debug_info'; then
    fail "$exe.exe still carries its debug information"
  fi
  [ -f "$work/dist/debug-$arch/$exe.exe.debug" ] || fail "no debug information beside the zip for $exe.exe"
done
# Windows loads no manifest, nor the common controls it asks for, that names
# an architecture other than the program's own.
case "$arch" in i686) want=x86 ;; x86_64) want=amd64 ;; esac
names=$(strings "$dir/fixer.exe" | grep -o 'processorArchitecture="[^"]*"' | sort -u)
[ "$names" = "processorArchitecture=\"$want\"" ] || fail "fixer.exe's manifest names: $names"

# Both ask to run as the invoker: Windows gives a 32-bit program that does
# not a per-user copy of whatever it writes where the user may not (Program
# Files, Windows), so a head "repaired" there would leave the file damaged.
for exe in fixer fixer-cli; do
  strings "$dir/$exe.exe" | grep -q 'requestedExecutionLevel level="asInvoker"' ||
    fail "$exe.exe does not ask to run as the invoker"
done

# The programs start from the unpacked folder.
"$here/tools/wine" "$dir/fixer-cli.exe" --help >"$work/help.txt" 2>&1 </dev/null ||
  fail "fixer-cli.exe --help did not run ($(head -c 300 "$work/help.txt"))"
grep -q 'fixer-cli' "$work/help.txt" || fail "fixer-cli.exe --help printed no usage"
if [ -n "${DISPLAY:-}" ] && command -v xdotool >/dev/null; then
  (cd "$dir" && exec "$here/tools/wine" ./fixer.exe) >"$work/fixer.log" 2>&1 </dev/null &
  pid=$!
  for _ in $(seq 300); do
    xdotool search --onlyvisible --class fixer.exe >/dev/null 2>&1 && break
    kill -0 "$pid" 2>/dev/null || fail "fixer.exe ended at once: $(tail -n 5 "$work/fixer.log")"
    sleep 0.1
  done
  xdotool search --onlyvisible --class fixer.exe >/dev/null 2>&1 || fail "fixer.exe showed no window within 30 s"
else
  echo "package: no display, fixer.exe not started"
fi
echo "package: $name passed"
