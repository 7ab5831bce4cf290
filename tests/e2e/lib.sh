# Sourced by the end-to-end scripts: starts the real fixer.exe on the display,
# reads it with probe.exe, drives it with real X input (xdotool), and stops
# everything it started, whichever way the script ends.
#
# Every process runs in a Wine prefix of the build's own (a copy of the
# architecture's .deps/wineprefix-ARCH), so a test elsewhere on the machine that ends its
# wineserver cannot cut a run short, and this run may end its own.

e2e_here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

e2e_fail() {
  echo "FAIL: $*" >&2
  exit 1
}

e2e_log() { echo "e2e: [${SECONDS}s] $*"; }

# e2e_init FIXER_EXE PROBE_EXE NAME: temp folder, prefix, display, wineserver.
e2e_init() {
  E2E_FIXER=$1
  E2E_PROBE=$2
  local name=$3
  [ -f "$E2E_FIXER" ] || e2e_fail "no $E2E_FIXER"
  [ -f "$E2E_PROBE" ] || e2e_fail "no $E2E_PROBE"
  command -v xdotool >/dev/null || e2e_fail "xdotool is missing (tools/setup installs it)"
  E2E_BUILD=$(cd "$(dirname "$E2E_FIXER")/.." && pwd)
  E2E_DIR=$(mktemp -d "/tmp/fixer-$name.XXXXXX")
  E2E_PID=
  E2E_OWN_DISPLAY=0
  E2E_OWN_WINESERVER=0
  trap e2e_cleanup EXIT
  trap 'exit 130' INT TERM

  local arch
  arch=$("$e2e_here/tools/wine" --arch-of "$E2E_FIXER") || e2e_fail "$E2E_FIXER is no Windows program"
  export FIXER_WINEPREFIX=$E2E_BUILD/e2e-wineprefix
  # One run at a time in this prefix: each ends its wineserver when done.
  exec 9>"$FIXER_WINEPREFIX.lock"
  flock -w 600 9 || e2e_fail "another end-to-end run holds $FIXER_WINEPREFIX"
  if [ ! -f "$FIXER_WINEPREFIX/system.reg" ]; then
    rm -rf "$FIXER_WINEPREFIX.new"
    if [ -f "$e2e_here/.deps/wineprefix-$arch/system.reg" ]; then
      cp -a "$e2e_here/.deps/wineprefix-$arch" "$FIXER_WINEPREFIX.new"
      rm -f "$FIXER_WINEPREFIX.new/wineserver"
      mv "$FIXER_WINEPREFIX.new" "$FIXER_WINEPREFIX"
    else
      "$e2e_here/tools/wine" --init "$arch"
    fi
  fi
  eval "$("$e2e_here/tools/wine" --env "$arch")"
  # The probe finds the program by this folder in its image path.
  export FIXER_PROBE_TARGET=$(basename "$E2E_DIR")

  if [ -z "${DISPLAY:-}" ]; then
    # shellcheck source=tools/display.sh
    source "$e2e_here/tools/display.sh"
    start_display
    E2E_OWN_DISPLAY=1
  fi
  # Nothing else uses this prefix: its wineserver is this run's own.
  wineserver -p 2>/dev/null || true
  E2E_OWN_WINESERVER=1
  # Wine's services keep their output open: start them on nothing of ours.
  timeout 120 wine cmd.exe /c exit >/dev/null 2>&1 </dev/null || true
  # Let Wine draw the frames (no window manager runs here), as on Windows.
  timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
    >/dev/null 2>&1 </dev/null || true
}

e2e_cleanup() {
  local code=$?
  set +e
  if [ -n "$E2E_PID" ] && kill -0 "$E2E_PID" 2>/dev/null; then
    kill "$E2E_PID" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$E2E_PID" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$E2E_PID" 2>/dev/null
    wait "$E2E_PID" 2>/dev/null
  fi
  if [ "$E2E_OWN_WINESERVER" = 1 ]; then
    timeout 30 wineserver -k 2>/dev/null
  fi
  if [ "$E2E_OWN_DISPLAY" = 1 ]; then stop_display; fi
  if [ "$code" != 0 ] && [ -f "$E2E_DIR/fixer.log" ]; then
    echo "--- last lines of fixer.exe's output" >&2
    tail -n 20 "$E2E_DIR/fixer.log" >&2
  fi
  if [ "${FIXER_E2E_KEEP:-}" = 1 ]; then
    echo "e2e: kept $E2E_DIR" >&2
  else
    rm -rf "$E2E_DIR"
  fi
  exit "$code"
}

# The Windows form of a Linux path, on Wine's drive Z:.
e2e_winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

# probe ARGS...: probe.exe with a limit on the whole run.
probe() { timeout 30 wine "$E2E_PROBE" "$@" </dev/null; }

# Starts a copy of fixer.exe from a folder of its own (no a.ini beside it, so
# the once-only prompt comes) and waits for its main window. The folder's name
# is one the code page cannot spell ("程序😀À"), as a download folder's may be.
e2e_start() {
  E2E_BIN="$E2E_DIR/程序😀À"
  mkdir -p "$E2E_BIN"
  cp "$E2E_FIXER" "$E2E_BIN/fixer.exe"
  (cd "$E2E_BIN" && exec wine ./fixer.exe) >"$E2E_DIR/fixer.log" 2>&1 </dev/null &
  E2E_PID=$!
  probe wait 60 || e2e_fail "the main window did not appear"
}

# e2e_centre NAME: "X Y", the centre of a control on the screen.
e2e_centre() {
  local rect
  rect=$(probe rect "$1") || e2e_fail "no place for control $1"
  set -- $rect
  echo "$5 $6"
}

# e2e_click X Y: a real left click there.
e2e_click() { xdotool mousemove "$1" "$2" click 1; }

e2e_click_control() {
  local xy
  xy=$(e2e_centre "$1")
  e2e_click $xy
}

# e2e_wait_status TEXT SECONDS
e2e_wait_status() {
  local want=$1 limit=$2 got=
  local end=$((SECONDS + limit))
  while [ $SECONDS -lt $end ]; do
    got=$(probe status) || true
    [ "$got" = "$want" ] && return 0
    sleep 0.2
  done
  e2e_fail "status is \"$got\" after ${limit}s, not \"$want\""
}

# e2e_has_window CLASS: the program shows a top-level window of that class.
e2e_has_window() { probe windows | awk -F'\t' -v c="$1" '$1 == c && $2 == 1 { f = 1 } END { exit !f }'; }

# e2e_close_with_escape SECONDS: a real Esc over the main window, then the
# process must end in time with exit code 0.
e2e_close_with_escape() {
  local limit=$1
  # A click on the banner gives the window the focus and does nothing else.
  e2e_click_control "标签a"
  xdotool key Escape
  local end=$((SECONDS + limit))
  while kill -0 "$E2E_PID" 2>/dev/null; do
    if [ $SECONDS -ge $end ]; then
      if e2e_has_window FixerMainWindow; then
        e2e_fail "the main window is still open ${limit}s after Esc"
      fi
      e2e_fail "the main window closed, but the program did not end within ${limit}s"
    fi
    sleep 0.1
  done
  local code=0
  wait "$E2E_PID" || code=$?
  E2E_PID=
  [ "$code" = 0 ] || e2e_fail "the program ended with exit code $code"
}

# e2e_screenshot FILE: the main window with its frame, as a PNG.
e2e_screenshot() {
  local out=$1 rect
  rect=$(probe windows | awk -F'\t' '$1 == "FixerMainWindow" && $2 == 1 { print $3; exit }')
  [ -n "$rect" ] || e2e_fail "no main window to take a picture of"
  set -- $rect
  mkdir -p "$(dirname "$out")"
  import -display "$DISPLAY" -window root -crop "$(($3 - $1))x$(($4 - $2))+$1+$2" +repage "$out"
}
