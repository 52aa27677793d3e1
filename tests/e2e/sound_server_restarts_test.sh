#!/usr/bin/env bash
# Twenty server restarts in a row while a row plays: the player neither crashes nor stalls its
# GUI thread, comes back to the server each time, keeps its open files and its memory flat, and
# is heard again after the last restart.
#
# Usage: sound_server_restarts_test.sh QUORVEL_BINARY SKIN_ART_DIR pulseaudio|pipewire|pipewire-pulse
set -euo pipefail
scenario_name="twenty server restarts"
# shellcheck source=tests/e2e/sound_server_scenario_lib.sh
source "$(dirname "$0")/sound_server_scenario_lib.sh"
restarts=20
# Over the restarts after the first: a stream's worth of leak each time would exceed these.
fd_growth_bound=3
rss_growth_bound_kb=$((8 * 1024))

make_tone_folder 1 150
say "start the $server_kind server, record it, play the row"
sound_server_start "$server_kind" || fail "the server did not start"
record
start_player_on_server
play_row 0
wait_for_tone "${pitches[0]}" 0.5 5
recording_stop

# player_stream_connected: the server has a stream to play (PipeWire lists its own as well)
player_stream_connected() { [ -n "$(pactl list short sink-inputs 2>/dev/null)" ]; }
say "restart the server $restarts times"
reconnected=0 fds=() rss=()
for ((restart = 1; restart <= restarts; ++restart)); do
  sound_server_kill
  sound_server_start "$server_kind" || fail "the server did not start again (restart $restart)"
  deadline=$((SECONDS + 2))
  until player_stream_connected || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.05; done
  ! player_stream_connected || reconnected=$((reconnected + 1))
  kill -0 "$player_pid" 2>/dev/null || fail "the player ended at restart $restart (reconnected $reconnected times)"
  fds+=("$(player_fds)")
  rss+=("$(player_rss_kb)")
done
echo "   reconnected after $reconnected of $restarts restarts"
echo "   open files after each restart: ${fds[*]}"
echo "   VmRSS (kB) after each restart: ${rss[*]}"

say "the GUI thread still answers, the row is heard again"
expect_selected_row 0 3
record
wait_recorded 2
echo "   heard after the last restart: $(heard_description)"
problems=()
[ "$reconnected" -eq "$restarts" ] || problems+=("the player came back to the server after $reconnected of $restarts restarts")
tone_runs | awk -v p="${pitches[0]}" -v since="$(awk -v s="$(cat "${recordings[-1]}.start")" -v z="$heard_zero" \
  'BEGIN{print s - z}')" '$1 == p && $3 > since { found = 1 } END { exit !found }' ||
  problems+=("the row was not heard after the last restart")
[ "${fds[-1]}" -le $((fds[0] + fd_growth_bound)) ] ||
  problems+=("open files grew from ${fds[0]} to ${fds[-1]} (bound +$fd_growth_bound)")
[ "${rss[-1]}" -le $((rss[0] + rss_growth_bound_kb)) ] ||
  problems+=("VmRSS grew from ${rss[0]} kB to ${rss[-1]} kB (bound +$rss_growth_bound_kb kB)")
[ ${#problems[@]} -eq 0 ] || fail_heard "$(printf '%s; ' "${problems[@]}")"
expect_no_stalls_or_paint_warnings

step=finished
echo "$scenario_name: passed"
