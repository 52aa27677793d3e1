#!/usr/bin/env bash
# A folder of six distinct tones, played from its first row through a real sound server: the
# server's sink hears every row, in list order, each for its whole length. (Dropouts are the
# full-load scenario's business: here they are only counted.)
#
# Usage: sound_server_order_test.sh QUORVEL_BINARY SKIN_ART_DIR pulseaudio|pipewire|pipewire-pulse
set -euo pipefail
scenario_name="folder order on a sound server"
# shellcheck source=tests/e2e/sound_server_scenario_lib.sh
source "$(dirname "$0")/sound_server_scenario_lib.sh"

say "make six 2 s tones"
make_tone_folder 6 2

say "start the $server_kind server and record its sink"
sound_server_start "$server_kind" || fail "the server did not start"
record

say "start the player on SDL's $sdl_driver driver, play the first row"
start_player_on_server
play_row 0

say "the whole folder plays"
wait_for_tone "${pitches[5]}" 1.9 25
wait_recorded "$(awk -v z="$heard_zero" -v s="$(cat "${recordings[0]}.start")" 'BEGIN{print z - s + 13}')"
echo "   heard: $(heard_description)"
expect_folder_order 2
echo "   dropouts of 2 ms or more: $(timeline dropouts | wc -l)"

step=finished
echo "$scenario_name: passed"
