# shellcheck shell=bash
# What the benchmark scripts share: a private X server with a window manager, its clean-up,
# a test MP3 and medians. Sourced after `set -euo pipefail`.

bench_pids=()
bench_work=$(mktemp -d)
bench_cleanup() {
  for pid in "${bench_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$bench_work"
}
trap bench_cleanup EXIT

# start_bench_display DISPLAY: Xvfb and openbox there, exported as DISPLAY with SDL's dummy output
start_bench_display() {
  Xvfb "$1" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  bench_pids+=($!)
  sleep 1
  DISPLAY=$1 openbox >/dev/null 2>&1 &
  bench_pids+=($!)
  sleep 1
  export DISPLAY=$1 SDL_AUDIODRIVER=dummy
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
