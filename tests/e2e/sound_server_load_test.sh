#!/usr/bin/env bash
# A steady tone played through the sound server while every core is kept busy (a busy loop per
# core at the ordinary priority) for 30 s: the player keeps playing, with no silence of 1 s or
# more (what losing its stream and opening a new one would cost), and the tone sounds through the
# whole stretch. The dropouts, and the threads that took the processors meanwhile, are printed;
# how many dropouts a loaded run has is a figure of `scripts/bench-sound-server.sh`, not a verdict
# here: on a 2-core virtual machine it depends on the rest of the machine (in one run the player's
# GUI thread, at the ordinary priority like the busy loops, waited 590 ms in one go for a
# processor, which two busy loops alone can't cause).
#
# The recording asks for 50 ms, no less than the player itself asks for (2048 frames at 44.1 kHz,
# 46 ms), so the server runs at the player's pace, as on a desktop where the player plays alone. The
# usual 20 ms recording would run PipeWire in 10.7 ms cycles: there a single stall of 11 ms of
# any real-time thread on the machine, the server's own or the player's, is a dropout.
#
# Measured on a 2-core virtual machine, 2026-12-13: through SDL 2.26's pulseaudio driver, which
# writes only once the server has room for a whole device buffer, the driver's own queue of one
# buffer (46 ms) ran dry before each write, and 4 of 8 loaded runs had 11 to 26 silences of 11.6
# to 150 ms; with the 150 ms queue the player now asks libpulse for, 4 of 11 loaded runs had one
# silence of 26 to 50 ms and the rest none. Through PipeWire, where the thread SDL calls back from
# runs real-time, 5 of 12 loaded runs had silences of one or more 42.7 ms cycles, one of them 16
# (up to 597 ms); their cause is not found yet.
#
# Usage: sound_server_load_test.sh QUORVEL_BINARY SKIN_ART_DIR pulseaudio|pipewire|pipewire-pulse
set -euo pipefail
scenario_name="steady tone under full load"
# shellcheck source=tests/e2e/sound_server_scenario_lib.sh
source "$(dirname "$0")/sound_server_scenario_lib.sh"
loaded_seconds=30

make_tone_folder 1 $((loaded_seconds + 10))
say "start the $server_kind server, record it, play the tone"
sound_server_start "$server_kind" || fail "the server did not start"
record 50
start_player_on_server
play_row 0
wait_for_tone "${pitches[0]}" 0.5 5

say "busy every core for $loaded_seconds s"
"$python" "$test_lib/thread_times.py" snapshot "$work/threads-before.json"
for ((core = 0; core < $(nproc); ++core)); do
  setpriv --pdeathsig KILL bash -c 'while :; do :; done' &
  helper_pids+=($!)
done
load_from=$(seconds_since_zero)
wait_recorded "$(awk -v z="$heard_zero" -v s="$(cat "${recordings[0]}.start")" -v f="$load_from" \
  -v l="$loaded_seconds" 'BEGIN{print z - s + f + l}')"
stop_helpers
load_to=$(seconds_since_zero)

say "the player kept playing while loaded"
echo "   heard: $(heard_description)"
echo "   loaded from ${load_from} s to ${load_to} s"
echo "   threads that ran most meanwhile (the busy loops have ended and are not counted):"
"$python" "$test_lib/thread_times.py" top "$work/threads-before.json" 8 | sed 's/^/     /'
dropouts=$(timeline dropouts | awk -v a="$load_from" -v b="$load_to" '$1 >= a && $1 <= b')
echo "   dropouts (start s, length ms, tone): $(if [ -n "$dropouts" ]; then echo "$dropouts" | paste -sd ';'; else echo none; fi)"
# Every stretch without the tone, the loaded part of it: "silence START END" and "unrecorded START END".
longest_gap=$(timeline segments | awk -v a="$load_from" -v b="$load_to" '$1 != "tone" && $3 > a && $2 < b {
    s = $2 > a ? $2 : a; e = $3 < b ? $3 : b; if (e - s > m) m = e - s } END { printf "%.3f", m + 0 }')
echo "   longest stretch without the tone: ${longest_gap} s"
awk -v g="$longest_gap" 'BEGIN { exit !(g < 1) }' || fail_heard "${longest_gap} s without the tone under load"
# the tone sounded through the whole loaded stretch: one run, no silence in it
tone_runs | awk -v p="${pitches[0]}" -v a="$load_from" -v b="$load_to" '$1 == p && $2 <= a && $3 >= b - 0.1 { ok = 1 } END { exit !ok }' ||
  fail_heard "the tone did not sound through the loaded stretch"
[ ! -s "$stalls" ] || { echo "   GUI thread busy past 50 ms under load:"; sed 's/^/     /' "$stalls"; }

step=finished
echo "$scenario_name: passed"
