#!/usr/bin/env bash
# Where "vor.pcs" lives, things go wrong: it holds 100 MB of garbage; the working directory is
# read-only (the writable "vor.pcs" in it is rewritten in place); the working directory is deleted
# while the player runs. Each time the player starts, plays, closes with status 0 and neither
# loses nor corrupts what the folder held.
#
# Usage: hostile_settings_test.sh QUORVEL_BINARY SKIN_ART_DIR   (like user_scenario_test.sh)
set -euo pipefail
scenario_name="hostile settings"
# shellcheck source=tests/e2e/scenario_lib.sh
source "$(dirname "$0")/scenario_lib.sh"

# two_tones FOLDER: a folder of two tones, 300 Hz then 700 Hz in listing order
two_tones() {
  mkdir -p "$1"
  touch "$1/one.wav" "$1/two.wav"
  mapfile -t rows < <(listed_rows "$1")
  tone "$1/${rows[0]}" 2 300
  tone "$1/${rows[1]}" 2 700
}
# Started on the first row, the player plays the second and ends there.
play_the_second_row_and_close() {
  expect 10 "$(main_shown)"
  power_on_and_open
  expect_selected_row 0 3
  double_click_row 1
  expect_pitches 0 10 700
  close_player
}
folder_listing() { ls -lA --time-style=+%s.%N "$1" | sed 1d; }

say "100 MB of garbage in vor.pcs"
tracks=$work/garbage-settings sound=$work/sound-1.raw
two_tones "$tracks"
head -c $((100 * 1024 * 1024)) /dev/urandom >"$tracks/vor.pcs"
sum=$(sha256sum <"$tracks/vor.pcs")
started=$SECONDS
start_player
echo "   window shown after $((SECONDS - started)) s"
play_the_second_row_and_close
[ "$(sha256sum <"$tracks/vor.pcs")" = "$sum" ] || fail "the 100 MB vor.pcs was changed"
rm -rf "$tracks"

say "read-only working directory, writable vor.pcs"
tracks=$work/read-only sound=$work/sound-2.raw
two_tones "$tracks"
# Saved on the first row; no file can be made beside it, so the player rewrites it with
# the second, where it ends.
settings_for 0 >"$tracks/vor.pcs"
hand_over "$tracks"
chmod 555 "$tracks"
others() { folder_listing "$tracks" | grep -v ' vor\.pcs$'; }
before=$(others) inode=$(stat -c %i "$tracks/vor.pcs")
start_player
play_the_second_row_and_close
[ "$(others)" = "$before" ] || fail "the read-only folder changed: $(folder_listing "$tracks")"
settings_for 1 >"$work/expected.pcs"
cmp -s "$work/expected.pcs" "$tracks/vor.pcs" || fail "vor.pcs holds: $(od -An -c "$tracks/vor.pcs" | tr -s ' ')"
[ "$(stat -c %i "$tracks/vor.pcs")" = "$inode" ] || fail "vor.pcs was replaced, not rewritten"
chmod 755 "$tracks"

say "working directory deleted while the player runs"
tracks=$work/deleted sound=$work/sound-3.raw
two_tones "$tracks"
start_player
expect 10 "$(main_shown)"
power_on_and_open
expect_selected_row 0 3
rm -rf "$tracks"
mark=$(sound_size)
double_click_row 1
sleep 2
[ -z "$(probe pitches "$sound" "$mark")" ] || fail "heard $(probe pitches "$sound" "$mark") from a deleted folder"
power_off_folding_the_drawer
close_player
[ ! -e "$tracks" ] || fail "the deleted folder came back: $(ls -lA "$tracks")"
expect_no_stalls_or_paint_warnings

step=finished
echo "hostile settings: passed"
