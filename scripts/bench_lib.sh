# shellcheck shell=bash
# What the benchmark scripts share: a private X server with a window manager, its clean-up,
# a test MP3 and medians. Sourced after `set -euo pipefail`.
# shellcheck source=tests/lib/player_window.sh
source "$(dirname "${BASH_SOURCE[0]}")/../tests/lib/player_window.sh"

bench_work=$(mktemp -d)
bench_cleanup() {
  [ -z "${x_folder:-}" ] || close_display
  wait 2>/dev/null || true
  rm -rf "$bench_work"
}
trap bench_cleanup EXIT

# start_bench_display: a private Xvfb with openbox, exported as DISPLAY, with SDL's dummy output
start_bench_display() {
  start_private_display quorvel-bench openbox
  export SDL_AUDIODRIVER=dummy
  unset QT_QPA_PLATFORM
}

# make_bench_mp3 PATH: a minute of two tones with a slow tremolo, so the needles keep swinging,
# at 192 kbit/s
make_bench_mp3() {
  sox -n -r 44100 -c 2 -b 16 "$bench_work/tone.wav" synth 60 sine 440 sine 660 tremolo 1.5 90
  lame --quiet -b 192 "$bench_work/tone.wav" "$1"
  rm "$bench_work/tone.wav"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# build_bare_qt_window: compiles the floor program, scripts/bare_qt_window.cpp, into the scratch
# folder and prints its path
build_bare_qt_window() {
  # shellcheck disable=SC2046 # pkg-config's words
  g++ -std=c++20 -O2 -fPIC -I"$(dirname "${BASH_SOURCE[0]}")/.." "$(dirname "${BASH_SOURCE[0]}")/bare_qt_window.cpp" \
    -o "$bench_work/bare_qt_window" \
    $(pkg-config --cflags --libs Qt6Widgets)
  echo "$bench_work/bare_qt_window"
}
