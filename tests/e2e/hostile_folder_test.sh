#!/usr/bin/env bash
# The player given a folder where most rows cannot play (make_hostile_corpus.py: empty,
# random, truncated and mislabelled files, absurd headers, a FIFO, a folder and links named
# like tracks) and good tracks whose names hold a line feed, bytes that are not UTF-8, an
# upper-case extension or 250 bytes. Started on the first row, it must play every good track
# once, in list order, pass over the rest, never be busy long, and at the close write
# "vor.pcs" with the last row selected.
#
# Usage: hostile_folder_test.sh QUORVEL_BINARY SKIN_ART_DIR   (like user_scenario_test.sh)
set -euo pipefail
scenario_name="hostile folder"
# shellcheck source=tests/e2e/scenario_lib.sh
source "$(dirname "$0")/scenario_lib.sh"

say "make the folder"
mkdir -p "$tracks"
read -r row_count pitch_list < <("$python" "$here/make_hostile_corpus.py" "$tracks")
read -r -a pitches <<<"$pitch_list"

say "start, power on, open the drawer"
start_player
expect 10 "$(main_shown)"
power_on_and_open
expect_selected_row 0 3

say "double-click the first row; the good tracks play in order"
mark=$(sound_size)
double_click_row 0
expect_pitches "$mark" 60 "${pitches[@]}"
# The rows after the last good one play silence for at most a second each, or nothing.
sleep 6

say "still responsive: power off folds the drawer away"
at 343 6 click 1
# The MP3 lamp goes dark only after the drawer's power-off slide, which drops clicks meanwhile.
expect 5 "$(lamp lacks DigitLit5 316 38)" "$(on_main shows MeterFaceDark^MeterFaceLit 10 10 0:0:105:30)" \
  "$(panel_gone)" "$(lamp lacks LabelMp3Lit 25 105)"

say "close"
close_player
expect_no_stalls_or_paint_warnings
settings_for $((row_count - 1)) >"$work/expected.pcs"
cmp -s "$work/expected.pcs" "$tracks/vor.pcs" || fail "vor.pcs holds: $(od -An -c "$tracks/vor.pcs" | tr -s ' ')"

step=finished
echo "hostile folder: passed"
