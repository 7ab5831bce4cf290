# Sourced: start_display runs Xvfb on the first free display number and
# exports DISPLAY; stop_display ends it.
start_display() {
  local n=${FIXER_DISPLAY_FROM:-90}
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  FIXER_XVFB_PID=$!
  export DISPLAY=":$n"
  for _ in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  echo "display: Xvfb did not start on :$n" >&2
  return 1
}
stop_display() {
  if [ -n "${FIXER_XVFB_PID:-}" ]; then
    kill "$FIXER_XVFB_PID" 2>/dev/null || true
    wait "$FIXER_XVFB_PID" 2>/dev/null || true
    FIXER_XVFB_PID=
  fi
}
