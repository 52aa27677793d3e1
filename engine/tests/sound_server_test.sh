#!/usr/bin/env bash
# The engine through a real sound server, without the player: engine-play plays three distinct
# tones one after another and the server's sink is recorded. In every story the tones are heard
# in order, each for its whole length:
#   restart: the server is killed in the middle of the second tone and started again: that tone
#            goes on from about where it stopped, and the third follows;
#   late:    no server when the engine starts; one started 2 s later plays all three (the
#            engine may start the first before the recording does: only its end is judged);
#   stalled: (SDL's PipeWire driver) the server runs at the engine's own 2048-frame pace, whose
#            callbacks come up to 90 ms apart, and the thread SDL calls the engine back from is
#            held off its processor for 120 ms, eight times: a busy machine, not a lost server, so
#            the engine keeps its stream all along instead of closing it and opening another;
#            and that thread runs real-time, as the engine asks.
# Usage: sound_server_test.sh ENGINE_PLAY pulseaudio|pipewire|pipewire-pulse restart|late|stalled
set -euo pipefail
engine_play=$1 setup=$2 story=$3
case $setup in
  pulseaudio) kind=pulseaudio driver=pulseaudio ;;
  pipewire) kind=pipewire driver=pipewire ;;
  pipewire-pulse) kind=pipewire driver=pulseaudio ;;
  *) echo "unknown setup $setup" >&2; exit 2 ;;
esac
lib=$(cd "$(dirname "$0")/../../tests/lib" && pwd)
# shellcheck source=tests/lib/sound_server.sh
source "$lib/sound_server.sh"
# shellcheck source=tests/lib/player_window.sh
source "$lib/player_window.sh"
sound_server_available "$kind" || { echo "$kind is not installed, skipped"; exit 77; }
command -v sox >/dev/null || { echo "sox is not installed, skipped"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/engine-server.XXXXXX")
player_pid=
finish() {
  local status=$?
  [ -z "$player_pid" ] || kill "$player_pid" 2>/dev/null || true
  [ "$status" -eq 0 ] && rm -rf "$work" || echo "kept $work"
}
trap finish EXIT
sound_server_init "$work/server"
fail() { echo "FAILED ($setup, $story): $*" >&2; exit 1; }
timeline() { python3 "$lib/sound_timeline.py" "$@" --snap 300,500,800 "${recordings[@]}"; }
recordings=()
record() { recording_start "$work/heard-${#recordings[@]}.raw" "$@" || fail "nothing came from the sink"; recordings+=("$work/heard-${#recordings[@]}.raw"); }

pitches=(300 500 800)
for i in 0 1 2; do
  sox -n -r 44100 -c 2 -b 16 "$work/tone-$i.wav" synth 2 sine "${pitches[$i]}" vol 0.5
done
play() {
  SDL_AUDIODRIVER=$driver "$engine_play" "$work"/tone-{0,1,2}.wav </dev/null >"$work/play.log" 2>&1 &
  player_pid=$!
}
# Seconds of `pitch` heard in all.
heard_for() { timeline segments | awk -v p="$1" '$1 == "tone" && $2 == p { t += $4 - $3 } END { printf "%.2f", t }'; }
order() { timeline segments | awk '$1 == "tone" && $2 != last { printf "%s ", $2; last = $2 }'; }
# expect_whole_folder SHORTEST_FIRST: the three tones in order, the first heard for at least
# SHORTEST_FIRST seconds and the others for their 2 s.
expect_whole_folder() {
  local heard shortest
  heard=$(order)
  [ "$heard" = "300 500 800 " ] || fail "heard the tones $heard; $(timeline describe)"
  for pitch in "${pitches[@]}"; do
    heard=$(heard_for "$pitch")
    shortest=1.7
    [ "$pitch" != "${pitches[0]}" ] || shortest=$1
    awk -v h="$heard" -v s="$shortest" 'BEGIN { exit !(h >= s && h <= 2.3) }' ||
      fail "the 2 s tone of $pitch Hz was heard for $heard s; $(timeline describe)"
  done
}
wait_player() {
  wait_for_exit "$player_pid" "$1" || fail "engine-play did not finish in $1 s; $(timeline describe)"
  wait "$player_pid" || fail "engine-play ended with status $?"
  player_pid=
}

shortest_first=1.7
case $story in
  restart)
    sound_server_start "$kind" || fail "the server did not start"
    record
    play
    # The middle of the second tone: 3 s of sound after the first tone began.
    deadline=$((SECONDS + 20))
    until [ "$(heard_for 300)" != 0.00 ] && awk -v h="$(heard_for 500)" 'BEGIN { exit !(h >= 1.0) }'; do
      [ "$SECONDS" -lt "$deadline" ] || fail "the second tone never played; $(timeline describe)"
      sleep 0.05
    done
    sound_server_kill
    recording_stop
    sound_server_start "$kind" || fail "the server did not start again"
    record
    wait_player 20
    ;;
  late)
    sound_server_environment "$kind"
    play
    sleep 2 # the story: the server comes up some time after the engine
    kill -0 "$player_pid" || fail "engine-play gave up without a server: $(cat "$work/play.log")"
    sound_server_start "$kind" || fail "the server did not start"
    record
    wait_player 20
    shortest_first=0.5
    ;;
  stalled)
    [ "$driver" = pipewire ] || fail "the stalled story is for SDL's PipeWire driver"
    # The stalls: a real-time busy loop on the processor the sound thread is kept on.
    python3 -c 'import os; os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(99))' 2>/dev/null ||
      { echo "no real-time scheduling here, skipped"; exit 77; }
    sound_server_start "$kind" || fail "the server did not start"
    # 50 ms asks for no less than the engine does, so the server runs 2048-frame cycles.
    record 50
    play
    deadline=$((SECONDS + 20))
    until awk -v h="$(heard_for 300)" 'BEGIN { exit !(h >= 0.3) }'; do
      [ "$SECONDS" -lt "$deadline" ] || fail "the first tone never played; $(timeline describe)"
      sleep 0.05
    done
    streams() { pactl list short sink-inputs 2>/dev/null | awk '{ print $1 }' | paste -sd ' '; }
    stream=$(streams)
    [ -n "$stream" ] || fail "no stream of the engine on the server"
    # SDL calls the engine back from its own thread ("SDLAudioP0"), which feeds PipeWire's. That
    # thread goes to processor 0, where the stalls are, and every other to processor 1, so the
    # engine thread that watches the output keeps running through them.
    [ "$(nproc)" -ge 2 ] || { echo "one processor only, skipped"; exit 77; }
    sound_thread=$(ps -L -o tid=,comm= -p "$player_pid" | awk '$2 ~ /^SDLAudioP/ { print $1; exit }')
    [ -n "$sound_thread" ] || fail "no SDL sound thread in engine-play: $(ps -L -o tid=,comm= -p "$player_pid" | paste -sd ' ')"
    for thread in /proc/"$player_pid"/task/*; do
      taskset -pc "$([ "${thread##*/}" = "$sound_thread" ] && echo 0 || echo 1)" "${thread##*/}" >/dev/null
    done
    python3 - <<'STALLS'
import os, random, time
os.sched_setaffinity(0, {0})
os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(99))
for _ in range(8):
    time.sleep(random.uniform(0.15, 0.3))
    end = time.monotonic() + 0.12
    while time.monotonic() < end:
        pass
STALLS
    [ "$(streams)" = "$stream" ] ||
      fail "the engine closed its stream and opened another (streams $stream, then $(streams)); $(timeline describe)"
    # Where real-time scheduling is allowed (it is, above), the engine's sound thread has it.
    class=$(ps -L -o tid=,cls= -p "$player_pid" | awk -v t="$sound_thread" '$1 == t { print $2 }')
    [ "$class" = FF ] || fail "the engine's sound thread runs in scheduling class $class, not real-time"
    wait_player 20
    ;;
  *) fail "unknown story" ;;
esac
recording_stop
expect_whole_folder "$shortest_first"
echo "$setup $story: $(timeline describe)"
