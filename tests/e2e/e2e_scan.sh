#!/usr/bin/env bash
# One repairing scan of a damaged tree by the real fixer.exe, driven as a
# person drives it: real clicks on "修复文件" (closing the once-only support
# window with Esc) and on "扫描", then Esc on the main window. Checks the rows
# read out of the result list, every file on disk, and the exit code; then
# scans a folder whose name GBK cannot hold, given exactly.
#   e2e_scan.sh FIXER_EXE PROBE_EXE
# Needs DISPLAY (tools/test gives one; without it a private Xvfb is started).
# FIXER_E2E_SHOT=FILE puts the picture of the scan page there (default: the
# build folder's main-scan-results.png).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init "$1" "$2" e2e-scan

tree=$E2E_DIR/样本
python3 "$e2e_here/tests/e2e/tree.py" sample "$tree" "$E2E_DIR/sample.json"
winroot=$(e2e_winpath "$tree")

e2e_start
e2e_log "window up"
[ "$(probe check repair)" = 0 ] || e2e_fail "repair is on at start"

# The directory goes in by message: GBK typed through X input is unreliable.
probe set-dir "$winroot"

# The first tick of repair brings the support window, once per installation.
e2e_click_control repair
for _ in $(seq 50); do e2e_has_window FixerSupportWindow && break; sleep 0.1; done
e2e_has_window FixerSupportWindow || e2e_fail "no support window on the first tick of repair"
[ "$(probe check repair)" = 1 ] || e2e_fail "the click did not tick repair"
# Esc goes to the support window, which has the focus, and closes it alone.
xdotool key Escape
for _ in $(seq 50); do e2e_has_window FixerSupportWindow || break; sleep 0.1; done
! e2e_has_window FixerSupportWindow || e2e_fail "Esc did not close the support window"
e2e_has_window FixerMainWindow || e2e_fail "Esc closed the main window too"
iconv -f GBK -t UTF-8 "$E2E_BIN/a.ini" 2>/dev/null | tr -d '\r' | grep -qx '资助=1' ||
  e2e_fail "a.ini beside the program does not remember the prompt"

# Unticked and ticked again: no second prompt.
e2e_click_control repair
e2e_click_control repair
sleep 0.5
! e2e_has_window FixerSupportWindow || e2e_fail "the support prompt came a second time"
[ "$(probe check repair)" = 1 ] || e2e_fail "repair is not on before the scan"

e2e_click_control scan
e2e_wait_status "扫描完成" 60
e2e_log "scan finished"
probe checks >"$E2E_DIR/checks.txt"
awk -F'\t' '$2 != 0 && $1 != "选择框_修复文件" { bad = 1 } END { exit bad }' "$E2E_DIR/checks.txt" ||
  e2e_fail "boxes still ticked after the scan: $(cat "$E2E_DIR/checks.txt")"

probe rows >"$E2E_DIR/rows.txt"
python3 "$e2e_here/tests/e2e/tree.py" rows "$winroot" "$E2E_DIR/sample.json" "$E2E_DIR/rows.txt" ||
  e2e_fail "the rows are wrong; all of them: $(cat "$E2E_DIR/rows.txt")"
python3 "$e2e_here/tests/e2e/tree.py" check "$tree" "$E2E_DIR/sample.json" repaired ||
  e2e_fail "the files on disk are wrong"
e2e_log "$(wc -l <"$E2E_DIR/rows.txt") rows and every file as expected"

# The links change colour under the mouse: keep it off the window.
xdotool mousemove 0 0
sleep 0.5
e2e_screenshot "${FIXER_E2E_SHOT:-$E2E_BUILD/main-scan-results.png}"

# A start folder whose name the code page cannot hold ("😀À ", ending in a
# space): the window scans exactly that folder, never the look-alike "A ".
exact=$E2E_DIR/$(printf '\360\237\230\200\303\200 ')
python3 - "$E2E_DIR" "$exact" "$E2E_DIR/A " <<'PY'
import os, sys
content = (b"%PDF-1.4\n" + bytes(range(32, 127))) * 4
damaged = bytes(b ^ 0xFF for b in content[:100]) + content[100:]
open(os.path.join(sys.argv[1], "healthy.pdf"), "wb").write(content)
open(os.path.join(sys.argv[1], "damaged.pdf"), "wb").write(damaged)
for folder in sys.argv[2:]:
    os.makedirs(folder)
    open(os.path.join(folder, "a.pdf"), "wb").write(damaged)
PY
probe set-dir "$(e2e_winpath "$exact")"
e2e_click_control scan
# The status still reads "扫描完成" from the scan before: wait for the file.
for _ in $(seq 150); do
  cmp -s "$exact/a.pdf" "$E2E_DIR/healthy.pdf" && [ "$(probe check scan)" = 0 ] && break
  sleep 0.2
done
cmp -s "$exact/a.pdf" "$E2E_DIR/healthy.pdf" || e2e_fail "the folder named beyond GBK was not repaired"
cmp -s "$E2E_DIR/A /a.pdf" "$E2E_DIR/damaged.pdf" || e2e_fail "the look-alike folder \"A \" was touched"
e2e_wait_status "扫描完成" 30
e2e_log "a folder named beyond GBK scanned exactly"
xdotool mousemove 0 0
sleep 0.5
e2e_screenshot "$E2E_BUILD/main-scan-exact-folder.png"

e2e_close_with_escape 30
e2e_log "closed with exit code 0"
