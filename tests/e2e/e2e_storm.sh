#!/usr/bin/env bash
# A storm of real clicks on "扫描", "暂停" and "结束" of the real fixer.exe
# while it repairs a tree of a few thousand files: the program must keep
# answering, stop for good on "结束", end with exit code 0, and leave every
# file untouched or fully repaired, never half; a last full scan then
# repairs the rest.
#   e2e_storm.sh FIXER_EXE PROBE_EXE
# FIXER_E2E_SEED and FIXER_E2E_CLICKS change the storm (default seed
# 20261212, 300 clicks); a failing seed is printed so the run can be repeated.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init "$1" "$2" e2e-storm

seed=${FIXER_E2E_SEED:-20261212}
clicks=${FIXER_E2E_CLICKS:-300}
files=${FIXER_E2E_FILES:-3000}
e2e_log "seed $seed, $clicks clicks, $files files"

tree=$E2E_DIR/tree
python3 "$e2e_here/tests/e2e/tree.py" storm "$tree" "$E2E_DIR/storm.json" "$files" "$seed"
winroot=$(e2e_winpath "$tree")

e2e_start
probe set-dir "$winroot"
e2e_click_control repair
for _ in $(seq 50); do e2e_has_window FixerSupportWindow && break; sleep 0.1; done
xdotool key Escape
for _ in $(seq 50); do e2e_has_window FixerSupportWindow || break; sleep 0.1; done
! e2e_has_window FixerSupportWindow || e2e_fail "the support window did not close"
[ "$(probe check repair)" = 1 ] || e2e_fail "repair is not on"

# The window does not move: the places are read once.
read -r scan_x scan_y <<<"$(e2e_centre scan)"
read -r pause_x pause_y <<<"$(e2e_centre pause)"
read -r stop_x stop_y <<<"$(e2e_centre stop)"

# Is the program alive, and does its window answer within the probe's limit?
answering() {
  kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "the program is gone (after click $1)"
  probe --timeout 5000 status >/dev/null || e2e_fail "the window did not answer (after click $1)"
}

RANDOM=$seed
for ((i = 1; i <= clicks; i++)); do
  r=$((RANDOM % 100))
  if ((r < 40)); then
    e2e_click "$scan_x" "$scan_y"
  elif ((r < 75)); then
    e2e_click "$pause_x" "$pause_y"
  else
    e2e_click "$stop_x" "$stop_y"
  fi
  sleep "0.0$((RANDOM % 9))"
  ((i % 50)) || answering "$i"
done
answering "$clicks"
e2e_log "storm over"

# After "结束" nothing more is written: no row, no status.
e2e_click "$stop_x" "$stop_y"
sleep 0.5
rows_before=$(probe count)
status_before=$(probe status)
sleep 2
rows_after=$(probe count)
status_after=$(probe status)
[ "$status_before" = "结束" ] || e2e_fail "status \"$status_before\" after 结束"
[ "$status_after" = "结束" ] || e2e_fail "status went from 结束 to \"$status_after\""
[ "$rows_before" = "$rows_after" ] || e2e_fail "rows went from $rows_before to $rows_after after 结束"
[ "$(probe check scan)$(probe check pause)" = 00 ] || e2e_fail "boxes still ticked after 结束"
python3 "$e2e_here/tests/e2e/tree.py" check "$tree" "$E2E_DIR/storm.json" partial ||
  e2e_fail "files left half repaired by the storm"
e2e_log "stopped with $rows_after rows; every file whole"

# The program still scans: one full scan repairs whatever the storm left.
e2e_click "$scan_x" "$scan_y"
e2e_wait_status "扫描完成" 120
python3 "$e2e_here/tests/e2e/tree.py" check "$tree" "$E2E_DIR/storm.json" repaired ||
  e2e_fail "a full scan after the storm left files unrepaired"
e2e_log "a full scan afterwards repaired the rest"

e2e_close_with_escape 30
e2e_log "closed with exit code 0"
