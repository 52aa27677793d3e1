#!/usr/bin/env bash
# Two builds of the player side by side while playing:
#   scripts/bench-ab-playing.sh PLAYER_A PLAYER_B [PAIRS [SECONDS]]   (default: 10 pairs of 12 s)
# Each run plays a minute-long MP3 as a user would (power on, drawer open, a double-click on the
# row, then the pointer parked off the windows, as ../shared/peer-bench/ours.sh does) under a
# private Xvfb with openbox, and measures the scheduler's run time of all the player's threads
# over SECONDS. A and B alternate, so that a busy moment of a shared machine falls on both; the
# median of the pairs' ratios is the steadier figure.
set -euo pipefail

[[ $# -ge 2 ]] || { echo "usage: $0 PLAYER_A PLAYER_B [PAIRS [SECONDS]]" >&2; exit 2; }
player_a=$(realpath "$1") player_b=$(realpath "$2")
pairs=${3:-10} seconds=${4:-12}

# shellcheck source=scripts/bench_lib.sh
source "$(dirname "$0")/bench_lib.sh"
start_bench_display
mp3="$bench_work/tone.mp3"
make_bench_mp3 "$mp3"

thread_run_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ total += $1 } END { print total + 0 }'; }

# play_and_measure PLAYER: prints the player's CPU over the window, % of one core
play_and_measure() {
  local folder pid window panel before after
  folder=$(mktemp -d -p "$bench_work")
  ln -s "$mp3" "$folder/track.mp3"
  (cd "$folder" && exec env DBUS_SESSION_BUS_ADDRESS=disabled: "$1") >/dev/null 2>&1 &
  pid=$!
  window=$(timeout 10 xdotool search --sync --limit 1 --pid "$pid" --name '^Корвинта$')
  sleep 0.3
  xdotool mousemove --window "$window" 340 6 click 1
  sleep 0.3
  xdotool mousemove --window "$window" 144 88 click 1
  sleep 1
  panel=$(timeout 10 xdotool search --sync --limit 1 --pid "$pid" --name '^Плейлист$')
  xdotool mousemove --window "$panel" 60 112 click --repeat 2 --delay 80 1
  xdotool mousemove 5 5
  sleep 3
  before=$(thread_run_ns "$pid")
  sleep "$seconds"
  after=$(thread_run_ns "$pid")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v a="$before" -v b="$after" -v s="$seconds" 'BEGIN { printf "%.3f", (b - a) / 1e7 / s }'
}

shares_a=() shares_b=() ratios=()
for ((pair = 1; pair <= pairs; ++pair)); do
  a=$(play_and_measure "$player_a")
  b=$(play_and_measure "$player_b")
  shares_a+=("$a") shares_b+=("$b")
  ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", b / a }')")
  echo "pair $pair: A $a %  B $b %  B/A ${ratios[-1]}"
done
echo "A: median $(printf '%s\n' "${shares_a[@]}" | median) % of one core ($player_a)"
echo "B: median $(printf '%s\n' "${shares_b[@]}" | median) % of one core ($player_b)"
echo "B/A: median of the pairs' ratios $(printf '%s\n' "${ratios[@]}" | median)"
# Closed here: the shared clean-up waits for every child before it closes the display.
close_display
x_folder=
