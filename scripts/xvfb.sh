# Sourced by the scripts that need an X server: start_private_display [--wm]
# starts an Xvfb of its own on a free display number (with --wm, openbox on
# it as well), exports DISPLAY, and stops them when the calling script exits
# (a caller with an exit trap of its own calls stop_private_display there).
# stop_private_display stops them sooner.

private_display_pids=()

stop_private_display() {
  for pid in "${private_display_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  private_display_pids=()
}

start_private_display() {
  local display="" n
  for n in $(seq 90 150); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
  done
  [ -n "$display" ] || { echo "no free X display number" >&2; return 1; }
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  private_display_pids+=($!)
  # Stopped at exit, unless the caller has an exit trap of its own (which
  # then calls stop_private_display itself): a caller's trap is never replaced.
  [ -n "$(trap -p EXIT)" ] || trap stop_private_display EXIT
  for _ in $(seq 200); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done
  export DISPLAY=$display
  if [ "${1:-}" = "--wm" ]; then
    # Ready once it announces itself on the root window; one that does not
    # within 10 s is started again, and a third failure is said.
    local attempt wm
    for attempt in 1 2 3; do
      openbox >/dev/null 2>&1 &
      wm=$!
      private_display_pids+=("$wm")
      for _ in $(seq 200); do
        kill -0 "$wm" 2>/dev/null || break
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.05
      done
      kill "$wm" 2>/dev/null || true
      echo "xvfb.sh: openbox did not start on $display (attempt $attempt)" >&2
    done
    return 1
  fi
}
