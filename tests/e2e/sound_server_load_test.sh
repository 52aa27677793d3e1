#!/usr/bin/env bash
# A steady tone played through the sound server while every core is kept busy (a busy loop per
# core at the ordinary priority): in 30 s of the sink's recording, no silence of 250 ms or more
# and 1 % of the stretch at most in all, what one recovery of the server costs.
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
# runs real-time, 4 of 11 loaded runs had one or two silences of one or two 42.7 ms cycles; their
# cause is not found yet.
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
for ((core = 0; core < $(nproc); ++core)); do
  setpriv --pdeathsig KILL bash -c 'while :; do :; done' &
  helper_pids+=($!)
done
load_from=$(seconds_since_zero)
wait_recorded "$(awk -v z="$heard_zero" -v s="$(cat "${recordings[0]}.start")" -v f="$load_from" \
  -v l="$loaded_seconds" 'BEGIN{print z - s + f + l}')"
stop_helpers
load_to=$(seconds_since_zero)

say "no dropout while loaded"
echo "   heard: $(heard_description)"
echo "   loaded from ${load_from} s to ${load_to} s"
dropouts=$(timeline dropouts | awk -v a="$load_from" -v b="$load_to" '$1 >= a && $1 <= b')
if [ -n "$dropouts" ]; then
  echo "   dropouts (start s, length ms, tone): $(echo "$dropouts" | paste -sd ';')"
  echo "$dropouts" | awk -v span="$(awk -v a="$load_from" -v b="$load_to" 'BEGIN{print (b - a) * 1000}')" \
    '$2 >= 250 { long = 1 } { total += $2 } END { exit !(!long && total <= span / 100) }' ||
    fail_heard "dropouts under load past what one recovery of the server costs: $(echo "$dropouts" | paste -sd ';')"
fi
# the tone sounded through the whole loaded stretch: one run, no silence in it
tone_runs | awk -v p="${pitches[0]}" -v a="$load_from" -v b="$load_to" '$1 == p && $2 <= a && $3 >= b - 0.1 { ok = 1 } END { exit !ok }' ||
  fail_heard "the tone did not sound through the loaded stretch"
[ ! -s "$stalls" ] || echo "   (GUI thread busy past 50 ms under load: $(wc -l <"$stalls") times)"

step=finished
echo "$scenario_name: passed"
