#!/usr/bin/env bash
# No sound server when the player starts; one starts 3 s later: a double-click on a row then
# plays it, within a second.
#
# Usage: sound_server_late_test.sh QUORVEL_BINARY SKIN_ART_DIR pulseaudio|pipewire|pipewire-pulse
set -euo pipefail
scenario_name="server starts after the player"
# shellcheck source=tests/e2e/sound_server_scenario_lib.sh
source "$(dirname "$0")/sound_server_scenario_lib.sh"

make_tone_folder 2 2
say "start the player with no server, power on, open the drawer"
sound_server_environment "$server_kind"
started_at=$(sound_server_now)
start_player_on_server
power_on_and_open
expect_selected_row 0 3

say "3 s after the player, the $server_kind server starts"
# the story's own delay: the server comes 3 s after the player
sleep "$(awk -v now="$(sound_server_now)" -v t="$started_at" 'BEGIN{e = now - t; print (e < 3 ? 3 - e : 0)}')"
sound_server_start "$server_kind" || fail "the server did not start"
record
kill -0 "$player_pid" || fail "the player ended"

say "double-click the first row: it plays"
heard_zero=$(sound_server_now)
double_click_row 0
wait_recorded "$(awk -v z="$heard_zero" -v s="$(cat "${recordings[0]}.start")" 'BEGIN{print z - s + 3}')"
echo "   heard: $(heard_description)"
first=$(tone_runs | head -1)
[ -n "$first" ] || fail_heard "the double-clicked row was not heard"
read -r first_pitch first_at _ <<<"$first"
[ "$first_pitch" = "${pitches[0]}" ] || fail_heard "heard $first_pitch Hz first, wanted the row's ${pitches[0]} Hz"
awk -v a="$first_at" 'BEGIN{exit !(a <= 1.0)}' || fail_heard "the row was heard only ${first_at} s after the double-click"

step=finished
echo "$scenario_name: passed"
