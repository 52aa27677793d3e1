#!/usr/bin/env bash
# The folder changes under the playing player: while the first row plays, its own file is
# replaced by garbage, the second row's file is deleted and the third's replaced by another
# tone. The player must play on through what is left, in order. Then the folder becomes
# unreadable: a double-click plays nothing, nothing hangs, and the "vor.pcs" the folder held
# is left as it was.
#
# Usage: changing_folder_test.sh QUORVEL_BINARY SKIN_ART_DIR   (like user_scenario_test.sh)
set -euo pipefail
scenario_name="changing folder"
# shellcheck source=tests/e2e/scenario_lib.sh
source "$(dirname "$0")/scenario_lib.sh"

say "make the folder"
mkdir -p "$tracks"
touch "$tracks/a.wav" "$tracks/b.wav" "$tracks/c.wav" "$tracks/d.wav"
mapfile -t rows < <(listed_rows "$tracks")
tone "$tracks/${rows[0]}" 3 300
tone "$tracks/${rows[1]}" 1.5 500
tone "$tracks/${rows[2]}" 1.5 700
tone "$tracks/${rows[3]}" 1.5 900
settings_for 3 >"$tracks/vor.pcs"
cp "$tracks/vor.pcs" "$work/saved.pcs"

say "start; the saved row is selected"
start_player
expect 10 "$(main_shown)"
power_on_and_open
expect_selected_row 3 3

say "double-click the first row; change the folder while it plays"
mark=$(sound_size)
double_click_row 0
sound_after "$mark" 0.5
rm "$tracks/${rows[1]}"
tone "$work/new.wav" 1.5 1300
mv "$work/new.wav" "$tracks/${rows[2]}"
head -c 300000 /dev/urandom >"$work/garbage.wav"
mv "$work/garbage.wav" "$tracks/${rows[0]}"
expect_pitches "$mark" 30 300 1300 900
expect_selected_row 3 5

say "the folder becomes unreadable; a double-click plays nothing"
chmod 000 "$tracks"
sleep 1
mark=$(sound_size)
double_click_row 0
sleep 3
[ -z "$(probe pitches "$sound" "$mark")" ] || fail "heard $(probe pitches "$sound" "$mark") from an unreadable folder"

say "still responsive: power off folds the drawer away, close ends it"
power_off_folding_the_drawer
close_player
chmod 755 "$tracks"
cmp -s "$work/saved.pcs" "$tracks/vor.pcs" || fail "vor.pcs changed: $(od -An -c "$tracks/vor.pcs" | tr -s ' ')"
expect_no_stalls_or_paint_warnings

step=finished
echo "changing folder: passed"
