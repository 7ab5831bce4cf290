#!/usr/bin/env bash
# A damaged tree on a read-only volume, scanned by the real fixer-cli.exe:
# in report mode every damaged file has its row; with repair on, every
# damaged file, folder and settings file has a row that says its change
# failed, no row claims a change, the exit code is 1 both times, and nothing
# on the volume has changed. The volume is a read-only bind mount of a
# folder, which only a user who may mount can make: elsewhere the test is
# skipped (exit 77).
#   readonly_volume.sh FIXER_CLI_EXE
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
cli=$1
work=$(mktemp -d /tmp/fixer-readonly.XXXXXX)
mounted=
cleanup() {
  [ -z "$mounted" ] || umount "$work/volume" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "readonly_volume: $*" >&2
  exit 1
}

mkdir -p "$work/source" "$work/volume"
python3 "$here/tests/e2e/tree.py" sample "$work/source/样本" "$work/manifest.json"
if ! { mount --bind "$work/source" "$work/volume" 2>/dev/null && mounted=1 &&
  mount -o remount,bind,ro "$work/volume" 2>/dev/null; }; then
  echo "readonly_volume: skipped: this user may not make a read-only bind mount"
  exit 77
fi
touch "$work/volume/probe" 2>/dev/null && fail "the bind mount is not read-only"
python3 "$here/tests/e2e/tree.py" snapshot "$work/source" >"$work/before.txt"

root="Z:${work//\//\\}\\volume\\样本"
damaged=$(python3 -c 'import json, sys
m = json.load(open(sys.argv[1]))
print(sum(f["before"] != f["after"] for f in m["files"]))' "$work/manifest.json")
[ "$damaged" -gt 0 ] || fail "the sample tree has no damaged file"

scan() {
  local status=0
  LC_ALL=zh_CN.UTF-8 "$here/tools/wine" "$cli" --utf8 --no-journal "$@" "$root" \
    >"$work/rows.txt" 2>"$work/stderr.txt" </dev/null || status=$?
  [ "$status" = 1 ] || fail "exit code $status with $* (damage was found: 1)"
  cut -f2 "$work/rows.txt" | tr -d '\r' >"$work/statuses.txt"
}

scan
found=$(grep -cx '文件被破坏' "$work/statuses.txt" || true)
[ "$found" = "$damaged" ] || fail "report mode: $found rows \"文件被破坏\" for $damaged damaged files"

scan --repair
failed=$(grep -cx '修复失败' "$work/statuses.txt" || true)
[ "$failed" = "$damaged" ] || fail "repair: $failed rows \"修复失败\" for $damaged damaged files"
grep -qx -- '----------修复目录失败' "$work/statuses.txt" || fail "repair: no folder says its reset failed"
grep -qx -- '----------删除病毒文件失败' "$work/statuses.txt" ||
  fail "repair: the settings file does not say its delete failed"
claims=$(grep -x -e '修复' -e '----------修复目录' -e '----------删除病毒文件' \
  -e '----------修复文件名' "$work/statuses.txt" || true)
[ -z "$claims" ] || fail "repair: rows claim changes a read-only volume cannot take: $claims"

python3 "$here/tests/e2e/tree.py" snapshot "$work/source" >"$work/after.txt"
cmp -s "$work/before.txt" "$work/after.txt" || fail "the read-only volume changed"
echo "readonly_volume: passed ($damaged damaged files)"
