#!/usr/bin/env bash
# No sound device at all (an audio driver that does not exist): the player starts, lists the
# folder, its ticker scrolls, a double-clicked row plays nothing and breaks nothing, and it
# closes with status 0 and its settings saved.
#
# Usage: no_sound_device_test.sh QUORVEL_BINARY SKIN_ART_DIR   (like user_scenario_test.sh)
set -euo pipefail
scenario_name="no sound device"
# shellcheck source=tests/e2e/scenario_lib.sh
source "$(dirname "$0")/scenario_lib.sh"

say "make the folder"
mkdir -p "$tracks"
touch "$tracks/one.wav" "$tracks/two.wav"
mapfile -t rows < <(listed_rows "$tracks")
tone "$tracks/${rows[0]}" 2 300
tone "$tracks/${rows[1]}" 2 700

say "start with no sound device, power on, open the drawer"
start_player no-such-audio-driver
expect 10 "$(main_shown)"
power_on_and_open
expect_selected_row 0 3

# ticker_shot FILE: the ticker's strip of the screen
ticker_shot() { import -window root -crop "273x12+$((main_x + 64))+$((main_y + 204 + 21))" +repage "$1"; }
say "the ticker scrolls"
ticker_shot "$work/ticker-1.png"
sleep 0.5
ticker_shot "$work/ticker-2.png"
changed=$(compare -metric AE "$work/ticker-1.png" "$work/ticker-2.png" null: 2>&1 || true)
echo "   ticker pixels changed in 0.5 s: $changed"
[ "${changed%% *}" -gt 0 ] 2>/dev/null || fail "the ticker stood still"

say "double-click the second row: nothing plays, nothing breaks"
double_click_row 1
sleep 2
kill -0 "$player_pid" || fail "the player ended"
expect_selected_row 1 3
[ ! -e "$sound" ] || [ -z "$(probe pitches "$sound" 0)" ] || fail "sound was written without a device"

say "power off, close"
power_off_folding_the_drawer
close_player
settings_for 1 >"$work/expected.pcs"
cmp -s "$work/expected.pcs" "$tracks/vor.pcs" || fail "vor.pcs holds: $(od -An -c "$tracks/vor.pcs" | tr -s ' ')"
expect_no_stalls_or_paint_warnings

step=finished
echo "no sound device: passed"
