#!/usr/bin/env bash
# High-resolution figures of the player:
#   scripts/bench-hidpi.sh [BUILD_DIR [RUNS]]   (default: build, 15 start-ups at each scale)
# LoadSkin with the 2x set, the embedded PNG bytes of every set, one display
# tick at a pixel ratio of 2, and the time from exec to MainWindow's first
# painted frame at scale 2 against scale 1, under a private Xvfb with openbox, beside the same
# difference for a bare Qt window of the main window's size.
set -euo pipefail

build_dir=${1:-build}
runs=${2:-15}
load_bench="$build_dir/tools/skinart/skin_load_bench"
tick_bench="$build_dir/display/display-bench"
spine_bench="$build_dir/app/spine_bench"
for program in "$load_bench" "$tick_bench" "$spine_bench"; do
  [[ -x $program ]] || { echo "build skin_load_bench, display-bench and spine_bench in $build_dir first" >&2; exit 1; }
done

echo "== LoadSkin at scale 2, and the embedded art =="
QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=2 "$load_bench" 2>/dev/null

echo "== one display tick at scale 2 =="
QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=2 SDL_AUDIODRIVER=dummy "$tick_bench" 5 2>/dev/null

# shellcheck source=scripts/bench_lib.sh
source "$(dirname "$0")/bench_lib.sh"
start_bench_display

now_ns() { date +%s%N; }

echo "== start-up: exec to MainWindow's first painted frame (wall clock, and CPU time of all threads) =="
# Interleaved, so that a busy moment of the shared machine falls on both scales alike; the CPU
# time by the first frame is the steadier figure when the machine is busy.
declare -A walls cpus
for ((run = 0; run < runs; ++run)); do
  for scale in 1 2; do
    figures=$(QT_SCALE_FACTOR=$scale "$spine_bench" startup "$(now_ns)" 2>/dev/null)
    walls[$scale]+="$(awk '/^first-frame-ms/ { print $2 }' <<<"$figures") "
    cpus[$scale]+="$(awk '/^first-frame-cpu-ms/ { print $2 }' <<<"$figures") "
  done
done
declare -A wall_medians cpu_medians
for scale in 1 2; do
  # shellcheck disable=SC2086
  wall_medians[$scale]=$(printf '%s\n' ${walls[$scale]} | median)
  # shellcheck disable=SC2086
  cpu_medians[$scale]=$(printf '%s\n' ${cpus[$scale]} | median)
  echo "scale $scale: median ${wall_medians[$scale]} ms wall, ${cpu_medians[$scale]} ms CPU, of $runs runs"
  echo "  wall: ${walls[$scale]% }"
  echo "  CPU:  ${cpus[$scale]% }"
done
awk -v one="${wall_medians[1]}" -v two="${wall_medians[2]}" -v cpu1="${cpu_medians[1]}" -v cpu2="${cpu_medians[2]}" \
  'BEGIN { printf "scale 2 against scale 1: %+.1f %% wall, %+.1f %% CPU\n", (two - one) * 100 / one, (cpu2 - cpu1) * 100 / cpu1 }'

# The floor under that difference: a bare Qt 6 Widgets window of the main window's size that
# fills itself with one colour, timed the same way. Its frame holds as many pixels to paint and
# send as the player's.
echo "== the same for a bare Qt window of 400x200 filled with one colour (the floor) =="
bare=$(build_bare_qt_window)
declare -A bare_walls
for ((run = 0; run < runs; ++run)); do
  for scale in 1 2; do
    # Frames over the socket, as the player sends them.
    bare_walls[$scale]+="$(QT_SCALE_FACTOR=$scale QT_XCB_NO_MITSHM=1 "$bare" 400 200 "$(now_ns)" 2>/dev/null |
      awk '/^first-frame-ms/ { print $2 }') "
  done
done
declare -A bare_medians
for scale in 1 2; do
  # shellcheck disable=SC2086
  bare_medians[$scale]=$(printf '%s\n' ${bare_walls[$scale]} | median)
done
awk -v one="${bare_medians[1]}" -v two="${bare_medians[2]}" -v p1="${wall_medians[1]}" -v p2="${wall_medians[2]}" \
  'BEGIN { printf "bare window: scale 1 %.1f ms, scale 2 %.1f ms: %+.1f ms (%+.1f %%); the player: %+.1f ms\n",
           one, two, two - one, (two - one) * 100 / one, p2 - p1 }'
# Closed here: the shared clean-up waits for every child before it closes the display.
close_display
x_folder=
