#!/usr/bin/env bash
# A folder of 100,000 entries, 10,000 of them tracks: the player starts on it quickly, its list
# scrolls under the mouse wheel, a row far down plays, and no work holds the player past 50 ms.
#
# Usage: big_folder_test.sh QUORVEL_BINARY SKIN_ART_DIR   (like user_scenario_test.sh)
set -euo pipefail
scenario_name="big folder"
# shellcheck source=tests/e2e/scenario_lib.sh
source "$(dirname "$0")/scenario_lib.sh"

say "make 100,000 entries"
mkdir -p "$tracks"
"$python" "$here/make_hostile_corpus.py" --big "$tracks" 100000
hand_over "$tracks"

say "start"
started=$(date +%s%N)
start_player
expect 15 "$(main_shown)"
echo "   shown after $((($(date +%s%N) - started) / 1000000)) ms"
power_on_and_open
expect_selected_row 0 3

say "scroll down the list with the wheel and double-click a row there"
at_panel 200 200
for _ in $(seq 30); do xdotool click 5; done
sleep 0.5
# Wheel scrolling moves the list, not the selection: the band has left the top of the list.
read_selected_row
[ "$seen_row" != 0 ] || fail "the list did not scroll"
double_click_row 2
expect_pitches 0 10 400

say "close: the row far down is saved"
power_off_folding_the_drawer
close_player
row=$(sed -n 's/^\xcf\xee\xe7\xe8\xf6\xe8\xff = \([0-9]*\)\r$/\1/p' "$tracks/vor.pcs")
echo "   saved row $row"
[ -n "$row" ] && [ "$row" -gt 2 ] && [ "$row" -lt 10000 ] || fail "vor.pcs holds: $(od -An -c "$tracks/vor.pcs" | tr -s ' ')"
expect_no_stalls_or_paint_warnings

step=finished
echo "big folder: passed"
