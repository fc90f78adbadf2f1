#!/usr/bin/env bash
# Runs a command on a private X display with a window manager, at a given Qt scale, as a desktop
# shows the window: real frames, titles and focus, which the offscreen platform has none of.
#
#   bash tests/ui/under_wm.sh SCALE COMMAND [ARGS...]      e.g.  bash tests/ui/under_wm.sh 1.5 build/bin/pictoweave
#
# Starts Xvfb on a display it finds free, then openbox, exports DISPLAY and QT_SCALE_FACTOR=SCALE,
# runs the command and exits with its status; the display and the window manager are always ended.
# PW_WM_SCREEN sets the screen (default 2560x1600x24). Needs Xvfb, openbox and xprop (x11-utils).
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 SCALE COMMAND [ARGS...]" >&2
  exit 2
fi
scale=$1
shift
for tool in Xvfb openbox xprop; do
  command -v "$tool" > /dev/null || { echo "under_wm.sh: $tool is not installed" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/pictoweave-wm-XXXXXX")
xvfb_pid=""
wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2> /dev/null && wait "$wm_pid" 2> /dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null && wait "$xvfb_pid" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# -displayfd makes the server pick a free display and write its number once it accepts clients.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 "${PW_WM_SCREEN:-2560x1600x24}" -nolisten tcp 3> "$work/display" \
  > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
if ! read -r -t 20 display < "$work/display" || [ -z "$display" ]; then
  echo "under_wm.sh: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 2
fi
export DISPLAY=":$display"

openbox --sm-disable > "$work/openbox.log" 2>&1 &
wm_pid=$!
# The window manager is ready once it names its check window on the root window.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id" && break
  kill -0 "$wm_pid" 2> /dev/null || { echo "under_wm.sh: openbox ended" >&2; cat "$work/openbox.log" >&2; exit 2; }
  sleep 0.1
done

export QT_SCALE_FACTOR="$scale"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
status=0
"$@" || status=$?
exit "$status"
