#!/usr/bin/env bash
# Start-up and idle figures of the player, under its own Xvfb with openbox.
#   scripts/bench-startup.sh [BUILD_DIR]   (default: build)
# Prints the median time from exec to MainWindow's first painted frame, the
# median time until the real program's window is mapped, and the idle CPU
# share and resident memory with the timer running, as started (beside the
# floor of any Qt program woken as often) and with the panel open.
set -euo pipefail

build_dir=${1:-build}
runs=9
bench="$build_dir/app/spine_bench"
player="$build_dir/app/quorvel"
[[ -x "$bench" && -x "$player" ]] || { echo "build spine_bench and quorvel in $build_dir first" >&2; exit 1; }

# shellcheck source=scripts/bench_lib.sh
source "$(dirname "$0")/bench_lib.sh"
start_bench_display

now_ns() { date +%s%N; }

first_frames=()
for ((run = 0; run < runs; ++run)); do
  first_frames+=("$("$bench" startup "$(now_ns)" 2>/dev/null | awk '/first-frame-ms/ { print $2 }')")
done
echo "first painted frame of MainWindow: median $(printf '%s\n' "${first_frames[@]}" | median) ms of $runs runs (${first_frames[*]})"

mapped=()
for ((run = 0; run < runs; ++run)); do
  start=$(now_ns)
  "$player" 2>/dev/null &
  pid=$!
  # xdotool's own --sync polls only twice a second; poll faster.
  for ((tries = 0; tries < 4000; ++tries)); do
    xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1 && break
  done
  mapped+=("$(( ($(now_ns) - start) / 100000 ))")
  # SIGKILL: the audio library's signal handler swallows SIGTERM.
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null || true
done
echo "quorvel's MainWindow mapped (polled by xdotool): median $(printf '%s\n' "${mapped[@]}" | median | awk '{ printf "%.1f", $1 / 10 }') ms of $runs runs"

# Idle CPU wanders by a few tenths of a percent from run to run on a shared machine. The
# floor beside the idle figure, run alternately with it: an empty Qt window of the main
# window's size woken by a 35 ms timer that does nothing, with the X settings the player uses.
bare=$(build_bare_qt_window)
idle_runs=5
for mode in idle idle-open; do
  shares=() resident=() floor=()
  for ((run = 0; run < idle_runs; ++run)); do
    report=$("$bench" "$mode" 10 2>/dev/null)
    shares+=("$(awk '/^idle-cpu-percent/ { print $2 }' <<<"$report")")
    resident+=("$(awk '/^resident-mb/ { print $2 }' <<<"$report")")
    [[ $mode == idle ]] || continue
    floor+=("$(QT_QPA_PLATFORM=xcb QT_XCB_NO_MITSHM=1 DBUS_SESSION_BUS_ADDRESS=disabled: \
      "$bare" 400 200 idle 10 2>/dev/null | awk '/^idle-cpu-percent/ { print $2 }')")
  done
  if [[ $mode == idle ]]; then
    echo "idle as started (panel closed), timer running, no stream: $idle_runs runs of 10 s"
  else
    echo "idle with the panel open and its ticker scrolling, no stream: $idle_runs runs of 10 s"
  fi
  echo "  CPU median $(printf '%s\n' "${shares[@]}" | median) % of one core (${shares[*]})"
  echo "  resident median $(printf '%s\n' "${resident[@]}" | median) MB"
  [[ $mode == idle ]] || continue
  echo "  floor, an empty Qt window woken every 35 ms by a timer that does nothing, run alternately:"
  echo "    CPU median $(printf '%s\n' "${floor[@]}" | median) % of one core (${floor[*]})"
done
