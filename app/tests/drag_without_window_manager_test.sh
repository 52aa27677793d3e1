#!/usr/bin/env bash
# With no window manager to move it, a window dragged by its skin still follows
# the pointer until the button is released. Runs its own bare Xvfb display.
# Usage: drag_without_window_manager_test.sh PLAYER_BINARY
set -uo pipefail
source "$(dirname "$0")/../../tests/lib/player_window.sh"
player=$1
work=$(mktemp -d)
player_pid=
trap '[ -z "$player_pid" ] || kill $player_pid 2>/dev/null; close_display; rm -rf "$work"' EXIT
start_private_display quorvel-drag-x

start_player_in "$work" env SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb "$player"
window=$(wait_for_player_window "$player_pid")
[ -n "$window" ] || { echo "FAIL: no window"; private_xvfb_report; exit 1; }
sleep 0.5

position() { xdotool getwindowgeometry --shell "$window" | grep -E '^[XY]=' | tr '\n' ' '; }
before=$(position)
# (250, 185) of MainWindow is bare skin: the press there is the window's own.
xdotool mousemove --window "$window" 250 185 mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove_relative -- 10 5
  sleep 0.05
done
xdotool mouseup 1
sleep 0.5
after=$(position)
expected_x=$(($(sed -E 's/.*X=([0-9-]+).*/\1/' <<<"$before") + 100))
expected_y=$(($(sed -E 's/.*Y=([0-9-]+).*/\1/' <<<"$before") + 50))
if [ "$after" != "X=$expected_x Y=$expected_y " ]; then
  echo "FAIL: window at '$after', expected X=$expected_x Y=$expected_y (was '$before')"
  exit 1
fi
# After the release it stays put when the pointer moves on.
xdotool mousemove_relative -- 40 40
sleep 0.3
[ "$(position)" = "$after" ] || { echo "FAIL: the window kept following after the release"; exit 1; }
echo "drag without a window manager: passed"
