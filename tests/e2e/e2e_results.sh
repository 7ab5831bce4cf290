#!/usr/bin/env bash
# What a person does with the results of a repairing scan in the real
# fixer.exe, by real keys and clicks: the summary that shows at the end,
# the menu by mouse, Ctrl+A and Ctrl+C into the clipboard, the export through the save dialog
# read back, undo by Shift+F10, U and Enter giving the tree back whole, and a
# drive that arrives while the program runs showing up in the drive list.
#   e2e_results.sh FIXER_EXE PROBE_EXE
# FIXER_E2E_SHOTS=DIR puts the pictures of the open menu and of the summary
# there (default: the build folder).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init "$1" "$2" e2e-results
shots=${FIXER_E2E_SHOTS:-$E2E_BUILD}
tree_py=$e2e_here/tests/e2e/tree.py

tree=$E2E_DIR/样本
python3 "$tree_py" sample "$tree" "$E2E_DIR/sample.json"
python3 "$tree_py" snapshot "$tree" >"$E2E_DIR/before.txt"
winroot=$(e2e_winpath "$tree")

# visible_window CLASS: "left top right bottom" of a visible top-level window
# of the program of that class; nothing when there is none.
visible_window() { probe windows | awk -F'\t' -v c="$1" '$1 == c && $2 == 1 { print $3; exit }'; }
wait_window() {
  for _ in $(seq 100); do [ -n "$(visible_window "$1")" ] && return 0; sleep 0.1; done
  e2e_fail "no $1 window in time ($2)"
}
# shot FILE CLASS: the main window and the window of CLASS (a menu, a
# balloon) in one picture.
shot() {
  local main other
  main=$(visible_window FixerMainWindow)
  other=$(visible_window "$2")
  [ -n "$main" ] && [ -n "$other" ] || e2e_fail "nothing to take a picture of for $1"
  read -r l t r b _ <<<"$main"
  read -r l2 t2 r2 b2 _ <<<"$other"
  ((l2 < l)) && l=$l2; ((t2 < t)) && t=$t2; ((r2 > r)) && r=$r2; ((b2 > b)) && b=$b2
  mkdir -p "$shots"
  import -display "$DISPLAY" -window root -crop "$((r - l))x$((b - t))+$l+$t" +repage "$shots/$1"
}

e2e_start
probe set-dir "$winroot"
# Repair on; the once-only support window that comes with it goes with Esc.
e2e_click_control repair
wait_window FixerSupportWindow "support prompt"
xdotool key Escape
for _ in $(seq 50); do e2e_has_window FixerSupportWindow || break; sleep 0.1; done
e2e_click_control scan
e2e_wait_status "扫描完成" 60
e2e_log "scan finished"
python3 "$tree_py" check "$tree" "$E2E_DIR/sample.json" repaired || e2e_fail "the scan did not repair the tree"
probe rows >"$E2E_DIR/rows.txt"

# The summary shows by itself, and the status line keeps its text.
wait_window tooltips_class32 "summary balloon"
[ "$(probe status)" = "扫描完成" ] || e2e_fail "the status line changed under the summary"
xdotool mousemove 0 0
shot main-scan-summary.png tooltips_class32
e2e_log "summary shown"

# The menu by mouse: a right click on the first row selects it and opens
# the menu there; a click on "复制" copies that row alone.
read -r l t r b _ _ <<<"$(probe rect 外形框B)"
xdotool mousemove $((l + 60)) $((t + 30)) click 3
wait_window "#32768" "menu on a right click"
read -r ml mt _ _ _ _ <<<"$(visible_window "#32768")"
xdotool mousemove $((ml + 30)) $((mt + 12)) click 1
for _ in $(seq 50); do [ -z "$(visible_window "#32768")" ] && break; sleep 0.1; done
[ -z "$(visible_window "#32768")" ] || e2e_fail "the menu stayed open, or a second one came"
sleep 0.3
[ "$(probe clipboard | tr -d '\r')" = "$(head -1 "$E2E_DIR/rows.txt")" ] ||
  e2e_fail "the clipboard does not hold the first row alone: $(probe clipboard | head -3)"
e2e_log "right click, 复制: the first row on the clipboard"

xdotool key ctrl+a ctrl+c
sleep 0.5
probe clipboard | tr -d '\r' >"$E2E_DIR/clipboard.txt"
cmp -s "$E2E_DIR/clipboard.txt" "$E2E_DIR/rows.txt" ||
  e2e_fail "the clipboard does not hold every row: $(head -3 "$E2E_DIR/clipboard.txt")"
e2e_log "Ctrl+A, Ctrl+C: $(wc -l <"$E2E_DIR/rows.txt") rows on the clipboard"

# The menu by keyboard.
xdotool key shift+F10
wait_window "#32768" "menu on Shift+F10"
shot result-menu.png "#32768"
xdotool key Escape
for _ in $(seq 50); do [ -z "$(visible_window "#32768")" ] && break; sleep 0.1; done
e2e_has_window FixerMainWindow || e2e_fail "Esc on the menu closed the window"

# Export through the save dialog, the menu opened by the menu key and the
# name typed in the dialog's field.
export_file=$E2E_DIR/export.txt
xdotool key Menu
wait_window "#32768" "menu on the menu key"
xdotool key e
wait_window "#32770" "save dialog"
sleep 0.5
xdotool key End shift+Home
xdotool type --delay 20 "$(e2e_winpath "$export_file")"
xdotool key Return
for _ in $(seq 100); do [ -s "$export_file" ] && break; sleep 0.1; done
[ -s "$export_file" ] || e2e_fail "no export file"
python3 - "$export_file" "$E2E_DIR/rows.txt" "$winroot" <<'EOF' || e2e_fail "the export is wrong"
import sys
raw = open(sys.argv[1], "rb").read()
assert raw.startswith(b"\xef\xbb\xbf"), "no byte-order mark"
lines = raw[3:].decode("utf-8").split("\r\n")
assert lines[0] == "扫描目录\t" + sys.argv[3], lines[0]
assert lines[1].startswith("扫描时间\t"), lines[1]
assert lines[2].startswith("摘要\t修复目录 "), lines[2]
header = lines.index("序号\t状态\t文件")
rows = open(sys.argv[2], encoding="utf-8").read().splitlines()
assert lines[header + 1:-1] == rows, (lines[header + 1:header + 4], rows[:3])
EOF
e2e_log "export read back"

# Undo by keyboard: Shift+F10, U, then Enter on the question. The list then
# holds one row per record of the scan's journal, the newest in the folder
# (a head-done line notes the time a head's writing left, and is no record).
journal=$(find "$WINEPREFIX/drive_c/users" -path '*/Corvane/Fixer/journals/*.journal' -printf '%T@ %p\n' |
  sort -n | tail -1 | cut -d' ' -f2-)
[ -n "$journal" ] || e2e_fail "the scan left no journal"
records=$(($(grep -cv '^head-done' "$journal") - 1))
xdotool mousemove 0 0
xdotool key shift+F10
wait_window "#32768" "menu for the undo"
xdotool key u
wait_window "#32770" "undo question"
xdotool key Return
for _ in $(seq 300); do
  probe rows >"$E2E_DIR/undo.txt"
  [ "$(wc -l <"$E2E_DIR/undo.txt")" = "$records" ] &&
    ! awk -F'\t' '$2 != "已撤销" && $2 != "无需撤销" { f = 1 } END { exit !f }' "$E2E_DIR/undo.txt" && break
  sleep 0.1
done
[ "$(wc -l <"$E2E_DIR/undo.txt")" = "$records" ] ||
  e2e_fail "not one undo row per record ($records): $(head -5 "$E2E_DIR/undo.txt")"
awk -F'\t' '$2 == "已撤销" { n++ } END { exit !(n > 0) }' "$E2E_DIR/undo.txt" ||
  e2e_fail "the undo rows are wrong: $(head -5 "$E2E_DIR/undo.txt")"
wait_window tooltips_class32 "undo summary"
python3 "$tree_py" snapshot "$tree" >"$E2E_DIR/after.txt"
diff "$E2E_DIR/before.txt" "$E2E_DIR/after.txt" >&2 || e2e_fail "the undo did not give the tree back whole"
e2e_log "undo gave the tree back: $(wc -l <"$E2E_DIR/undo.txt") records"

# A drive that arrives after start-up; what the user typed stays. The drive
# letter is made with DefineDosDevice: a new link in Wine's dosdevices folder
# reaches only processes started after it, never a running one.
probe set-dir 'D:\typed'
mkdir -p "$E2E_DIR/stick"
stick=$(e2e_winpath "$E2E_DIR/stick")
probe device-change arrive q "$stick"
probe drives | grep -qx 'Q:\\' || e2e_fail "the new drive is not listed: $(probe drives | tr '\n' ' ')"
[ "$(probe text dir)" = 'D:\typed' ] || e2e_fail "the typed folder was lost: $(probe text dir)"
probe device-change leave q "$stick"
! probe drives | grep -qx 'Q:\\' || e2e_fail "the drive that left is still listed"
e2e_log "drive list follows drives"

e2e_close_with_escape 30
e2e_log "closed with exit code 0"
