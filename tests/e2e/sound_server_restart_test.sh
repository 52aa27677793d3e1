#!/usr/bin/env bash
# The sound server is killed (SIGKILL, as in a crash) in the middle of the second row and started
# again: the same row goes on within 1 s of the server's return, from about where it stopped, and
# the rest of the folder follows in order with no row passed over. The sink is recorded once per
# life of the server; the two recordings are glued on the wall clock. "Within 1 s" holds twice:
# the player's stream is listed within 1 s of the server answering, and heard within 1 s of the
# sink playing again (a fresh PulseAudio null sink plays nothing for its first 2 s or so).
#
# Usage: sound_server_restart_test.sh QUORVEL_BINARY SKIN_ART_DIR pulseaudio|pipewire|pipewire-pulse
set -euo pipefail
scenario_name="server restart mid-track"
# shellcheck source=tests/e2e/sound_server_scenario_lib.sh
source "$(dirname "$0")/sound_server_scenario_lib.sh"

make_tone_folder 6 2
say "start the $server_kind server, record it, play the first row"
sound_server_start "$server_kind" || fail "the server did not start"
record
start_player_on_server
play_row 0

say "kill the server during the second row, start it again"
wait_for_tone_start "${pitches[0]}" 5
# the middle of the second row, by the first row's start as heard
sleep_until "$(awk -v s="$tone_started_at" 'BEGIN{print s + 3}')"
killed_at=$(seconds_since_zero)
sound_server_kill
recording_stop
sound_server_start "$server_kind" || fail "the server did not start again"
answered_at=$(seconds_since_zero)
note_stream_back "$work/stream-back"
record
# The server is back once its sink plays again: the new recording's first byte.
back_at=$(awk -v s="$(cat "${recordings[-1]}.start")" -v z="$heard_zero" 'BEGIN{printf "%.2f", s - z}')
echo "   killed at ${killed_at} s, answering at ${answered_at} s, its sink playing at ${back_at} s"

say "the row goes on, the folder follows"
# the rest of the row and four more rows, a second to come back and a second to spare
wait_recorded 11
echo "   heard: $(heard_description)"
read_selected_row
stop_helpers
stream_at=never
[ ! -s "$work/stream-back" ] ||
  stream_at=$(awk -v t="$(cat "$work/stream-back")" -v z="$heard_zero" 'BEGIN{printf "%.2f", t - z}')
stream_text="the player's stream never listed"
[ "$stream_at" = never ] || stream_text="the player's stream listed at ${stream_at} s"
context="killed at ${killed_at} s, answering at ${answered_at} s, $stream_text,"
context+=" the sink playing at ${back_at} s, row $seen_row shown selected at the end"
echo "   $context"
first_after=$(timeline segments | awk '$1 == "unrecorded" { after = 1; next } after && $1 == "tone" { print $2, $3; exit }')
[ -n "$first_after" ] || fail_heard "nothing played after the server came back ($context)"
read -r resumed_pitch resumed_at <<<"$first_after"
[ "$resumed_pitch" = "${pitches[1]}" ] ||
  fail_heard "after the server came back the first tone was $resumed_pitch Hz, wanted the same row's ${pitches[1]} Hz ($context)"
awk -v s="$stream_at" -v a="$answered_at" 'BEGIN{exit !(s != "never" && s - a <= 1.0)}' ||
  fail_heard "the player's stream was not back on the server within 1 s of its answering ($context)"
awk -v r="$resumed_at" -v b="$back_at" 'BEGIN{exit !(r - b <= 1.0)}' ||
  fail_heard "the row went on ${resumed_at} s after the start, more than 1 s after the sink played again ($context)"
row_heard=$(timeline segments | awk -v p="${pitches[1]}" '$1 == "tone" && $2 == p { total += $4 - $3 } END { printf "%.2f", total }')
echo "   the interrupted row was heard for ${row_heard} s in all"
awk -v h="$row_heard" 'BEGIN{exit !(h >= 1.5 && h <= 2.5)}' ||
  fail_heard "the interrupted 2 s row was heard for ${row_heard} s in all: it did not go on from where it stopped ($context)"
expect_folder_order 2 1
expect_selected_row 5 3

step=finished
echo "$scenario_name: passed"
