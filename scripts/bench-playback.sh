#!/usr/bin/env bash
# The player at work, as a user runs it: a 60 s MP3 played with the drawer open, under its
# own Xvfb with openbox and SDL's dummy output, three runs and their medians.
#   scripts/bench-playback.sh [BUILD_DIR]   (default: build)
# Prints CPU seconds per minute of playback (all threads), peak resident memory and the decode
# floor of the same file (`mpg123 -t`); scripts/bench-startup.sh measures the start-up.
set -euo pipefail

build_dir=${1:-build}
runs=3
harness="$build_dir/display/display-player-cpu"
[[ -x "$harness" ]] || { echo "build display-player-cpu in $build_dir first" >&2; exit 1; }

# shellcheck source=scripts/bench_lib.sh
source "$(dirname "$0")/bench_lib.sh"
make_bench_mp3 "$bench_work/tone.mp3"
start_bench_display

cpu=() peak=() floor=()
for ((run = 0; run < runs; ++run)); do
  report=$("$harness" "$bench_work/tone.mp3" 55 2>/dev/null)
  # 55 s measured after a second of settling: the share of one core, as seconds per minute.
  cpu+=("$(awk '/^player-cpu-percent/ { printf "%.3f", $2 * 0.6 }' <<<"$report")")
  peak+=("$(awk '/^peak-resident-mb/ { print $2 }' <<<"$report")")
  floor+=("$(TIMEFORMAT='%3U %3S'; { time mpg123 -q -t "$bench_work/tone.mp3" 2>/dev/null; } 2>&1 | awk '{ printf "%.3f", $1 + $2 }')")
done

echo "quorvel, 60 s MP3 at 192 kbit/s, drawer open, dummy sound output; medians of $runs runs"
echo "  CPU seconds per minute of playback: $(printf '%s\n' "${cpu[@]}" | median)  (${cpu[*]})"
echo "  peak resident memory: $(printf '%s\n' "${peak[@]}" | median) MB  (${peak[*]})"
echo "  decode floor, mpg123 -t on the same file: $(printf '%s\n' "${floor[@]}" | median) CPU seconds  (${floor[*]})"
