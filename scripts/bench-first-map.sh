#!/usr/bin/env bash
# Time from exec to the first top-level window mapped, seen by an xev listener on the root
# window (no polling delay in the figure), for the player and for the floor under it: a bare
# Qt 6 Widgets program that only shows one empty window of the main window's size.
#   scripts/bench-first-map.sh [BUILD_DIR] [RUNS]      (default: build, 15)
# The runs alternate between the two programs, so the machine's drift touches both alike.
# Plain Xvfb with no window manager and no session bus, as ../shared/peer-bench runs players.
set -euo pipefail

build_dir=${1:-build}
runs=${2:-15}
player="$build_dir/app/quorvel"
[[ -x "$player" ]] || { echo "build quorvel in $build_dir first" >&2; exit 1; }

# shellcheck source=scripts/bench_lib.sh
source "$(dirname "$0")/bench_lib.sh"
start_private_display quorvel-first-map
export SDL_AUDIODRIVER=dummy
unset QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS

bare=$(build_bare_qt_window)

# "epoch_time" of every MapNotify of a top-level window that is not override-redirect
mkfifo "$bench_work/xev.fifo"
(
  while IFS= read -r line; do
    case $line in
      MapNotify*)
        at=$EPOCHREALTIME
        IFS= read -r detail || break
        case $detail in *"override NO"*) echo "${at/,/.}" ;; esac ;;
    esac
  done <"$bench_work/xev.fifo" >"$bench_work/maps.log"
) &
xev -root -event substructure >"$bench_work/xev.fifo" 2>/dev/null &
until [ -e "$bench_work/maps.log" ]; do sleep 0.01; done

# start_to_map PROGRAM [ARGUMENT...]: milliseconds from exec to its first map
start_to_map() {
  local from maps line pid
  maps=$(wc -l <"$bench_work/maps.log")
  from=${EPOCHREALTIME/,/.}
  QT_QPA_PLATFORM=xcb "$@" >/dev/null 2>&1 &
  pid=$!
  until line=$(sed -n "$((maps + 1))p" "$bench_work/maps.log") && [ -n "$line" ]; do sleep 0.005; done
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v a="$from" -v b="$line" 'BEGIN { printf "%.0f\n", (b - a) * 1000 }'
}

ours=() floor=()
start_to_map "$player" >/dev/null # the first start of all fills the file cache
for ((run = 0; run < runs; ++run)); do
  ours+=("$(start_to_map "$player")")
  floor+=("$(start_to_map "$bare" 350 116)")
done
echo "first window mapped, median of $runs: player $(printf '%s\n' "${ours[@]}" | median) ms (${ours[*]})"
echo "                              bare Qt window $(printf '%s\n' "${floor[@]}" | median) ms (${floor[*]})"
