#!/usr/bin/env bash
# CPU of the whole player while an MP3 plays with the panel open and the meters
# moving, under its own Xvfb with openbox and SDL's dummy output.
#   display/bench/display-cpu.sh [BUILD_DIR] [SECONDS] [GRAB_FOLDER]
# Also prints the tick timings of display-bench on the same X server.
set -euo pipefail

build_dir=${1:-build}
seconds=${2:-30}
grabs=${3:-}
harness="$build_dir/display/display-player-cpu"
tick_bench="$build_dir/display/display-bench"
[[ -x "$harness" && -x "$tick_bench" ]] || { echo "build display-player-cpu and display-bench in $build_dir first" >&2; exit 1; }

# shellcheck source=scripts/bench_lib.sh
source "$(dirname "$0")/../../scripts/bench_lib.sh"
make_bench_mp3 "$bench_work/tone.mp3"
start_bench_display

[[ -z "$grabs" ]] || mkdir -p "$grabs"
"$harness" "$bench_work/tone.mp3" "$seconds" ${grabs:+"$grabs"} 2>/dev/null
QT_QPA_PLATFORM=xcb "$tick_bench" 10 2>/dev/null
