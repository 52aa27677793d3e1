#!/usr/bin/env bash
# A steady tone played through the sound server while every core is kept busy (a busy loop per
# core at the ordinary priority): 30 s of the sink's recording hold no dropout of 2 ms or more.
#
# The recording asks for 50 ms, no less than the player itself asks for (2048 frames at 44.1 kHz,
# 46 ms), so the server runs at the player's pace, as on a desktop where the player plays alone. The
# usual 20 ms recording would run PipeWire in 10.7 ms cycles: there a single stall of 11 ms of
# any real-time thread on the machine, the server's own or the player's, is a dropout.
#
# PulseAudio through SDL 2.26's pulseaudio driver is held to less: that driver writes only what
# the server has asked for, and after a rare underrun (its buffer is one 46 ms device buffer) the
# server may ask again only after tenths of a second, while the player's sound thread sits ready
# and its ring holds a second of sound. Seen here about once in a dozen loaded runs. There the
# test allows what one such recovery costs: silences shorter than 250 ms, 1 % of the stretch in all.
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
if [ -n "$dropouts" ] && [ "$sdl_driver" = pulseaudio ] && [ "$server_kind" = pulseaudio ]; then
  echo "   dropouts (start s, length ms, tone): $(echo "$dropouts" | paste -sd ';')"
  echo "$dropouts" | awk -v span="$(awk -v a="$load_from" -v b="$load_to" 'BEGIN{print (b - a) * 1000}')" \
    '$2 >= 250 { long = 1 } { total += $2 } END { exit !(!long && total <= span / 100) }' ||
    fail_heard "dropouts under load past what one recovery of the server costs: $(echo "$dropouts" | paste -sd ';')"
elif [ -n "$dropouts" ]; then
  fail_heard "dropouts under load (start s, length ms, tone): $(echo "$dropouts" | paste -sd ';')"
fi
# the tone sounded through the whole loaded stretch: one run, no silence in it
tone_runs | awk -v p="${pitches[0]}" -v a="$load_from" -v b="$load_to" '$1 == p && $2 <= a && $3 >= b - 0.1 { ok = 1 } END { exit !ok }' ||
  fail_heard "the tone did not sound through the loaded stretch"
[ ! -s "$stalls" ] || echo "   (GUI thread busy past 50 ms under load: $(wc -l <"$stalls") times)"

step=finished
echo "$scenario_name: passed"
