# Sourced: start_display runs Xvfb on the first free display number and
# exports DISPLAY; stop_display ends it.
start_display() {
  local n=${FIXER_DISPLAY_FROM:-90} tries
  # Two scripts starting together can pick the same free number: the one
  # whose Xvfb lost the race must not go on to use the other's display (its
  # windows would meet the other's clicks), so it moves on to the next.
  for tries in $(seq 20); do
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    FIXER_XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 100); do
      kill -0 "$FIXER_XVFB_PID" 2>/dev/null || break
      if xdpyinfo >/dev/null 2>&1; then
        # The display answers: it is ours only if the lock holds our Xvfb.
        [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$FIXER_XVFB_PID" ] && return 0
        break
      fi
      sleep 0.05
    done
    kill "$FIXER_XVFB_PID" 2>/dev/null || true
    wait "$FIXER_XVFB_PID" 2>/dev/null || true
    n=$((n + 1))
  done
  FIXER_XVFB_PID=
  echo "display: no Xvfb could be started" >&2
  return 1
}
stop_display() {
  if [ -n "${FIXER_XVFB_PID:-}" ]; then
    kill "$FIXER_XVFB_PID" 2>/dev/null || true
    wait "$FIXER_XVFB_PID" 2>/dev/null || true
    FIXER_XVFB_PID=
  fi
}
