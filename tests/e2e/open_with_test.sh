#!/usr/bin/env bash
# "Open with" and one player: the real program on a private Xvfb with openbox and a private
# session bus. A file named on the command line is listed, selected and played with the power
# left off, and Qt's own options rename and move nothing; a second start with a file hands it to
# the player already running and ends with status 0 (names with blanks, a line feed, bytes that
# are not UTF-8, "%", "#" and "?"); without a session bus, or without a file, a second start is a
# player of its own, and with none named anywhere it launches none. Judged by the windows, the
# sound SDL's disk driver writes and "vor.pcs".
#
# Usage: open_with_test.sh QUORVEL_BINARY SKIN_ART_DIR
set -euo pipefail
scenario_name="open with"
e2e_dir=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/lib/player_window.sh
source "$e2e_dir/../lib/player_window.sh"
for program in Xvfb openbox dbus-daemon xdotool sox; do
  command -v "$program" >/dev/null || { echo "$scenario_name: $program is not installed, skipped"; exit 77; }
done

# A display of our own, so the scenario neither needs nor disturbs anyone else's.
start_private_display quorvel-open-x openbox

# shellcheck source=tests/e2e/scenario_lib.sh
source "$e2e_dir/scenario_lib.sh" "$1" "$2"
bus_pid= other_pids=()
open_with_exit() {
  local status=$? pid
  set +e # every step below runs, whatever the one before it did
  for pid in "${other_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${other_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -z "$bus_pid" ] || kill "$bus_pid" 2>/dev/null || true
  (exit "$status")
  finish
  close_display
}
trap open_with_exit EXIT

# launch FOLDER SOUND_FILE ARGUMENT...: the player started in FOLDER as the scenario's user, with
# launch_env (VAR=VALUE words) added to its environment; launched_pid is the player's own process
launch_env=() launched_pid=
launch() {
  local folder=$1 output=$2 player_pid
  shift 2
  start_player_in "$folder" env "${launch_env[@]}" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$output" \
    "${as_user[@]}" "$player" "$@"
  launched_pid=$player_pid
}
# second_start_exits PID: a second start ends by itself within 10 s, with status 0
second_start_exits() {
  local status=0
  wait_for_exit "$1" 10 || fail "the second start is still running"
  wait "$1" || status=$?
  [ "$status" -eq 0 ] || fail "the second start ended with status $status"
}
# pitches_from INDEX: the pitches of that row and of every row after it
pitches_from() { echo "${pitches[@]:$1}"; }

say "make the folders"
home=$work/home elsewhere=$work/elsewhere more=$work/more
mkdir -p "$tracks" "$home" "$elsewhere" "$more"
odd_names=($'caf\xe9 two words.wav' $'line\nbreak.wav' $'\xff\xfe bytes.wav')
for name in "${odd_names[@]}"; do touch "$tracks/$name"; done
# The player's order is the directory's; the names hold line feeds, so they come NUL-separated.
mapfile -d '' -t rows < <("$python" -c 'import os, sys
for name in os.listdir(sys.argv[1]):
    sys.stdout.buffer.write(os.fsencode(name) + b"\0")' "$tracks")
[ "${#rows[@]}" -eq 3 ] || fail "expected three tracks, have ${#rows[@]}"
pitches=()
for index in 0 1 2; do
  pitches+=($((300 + 200 * index)))
  tone "$tracks/${rows[index]}" 1.5 "${pitches[index]}"
done
special=$more/'100% #1?.wav'
tone "$special" 1.5 1100
hand_over "$tracks" "$home" "$elsewhere" "$more"
for index in 0 1 2; do
  if [[ "${rows[index]}" == line* ]]; then line_feed_row=$index; fi
done

{ read -r bus_address; read -r bus_pid; } < <("${as_user[@]}" dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=$bus_address

say "open with a file, among Qt options and other arguments"
launch_env=(QUORVEL_STALL_LOG="$stalls")
launch "$home" "$sound" -qwindowtitle Renamed -qwindowgeometry 400x200+5+7 -- not-a-file "$tracks/${rows[1]}"
player_pid=$launched_pid
launch_env=()
find_main_window # titled as ever
read -r screen_w screen_h < <(xdotool getdisplaygeometry)
[ "$main_x" -eq $(((screen_w - 400) / 2)) ] && [ "$main_y" -eq $(((screen_h - 200) / 2)) ] ||
  fail "MainWindow moved to $main_x,$main_y"
[ -z "$(xdotool search --name '^Renamed$' 2>/dev/null)" ] || fail "a window was renamed"
sound_after 0 0.1
expect_pitches 0 20 $(pitches_from 1)
expect 5 "$(main_shown)" "$(on_main shows MeterFaceDark^MeterFaceLit 10 10 0:0:105:30)" "$(lamp lacks DigitLit5 316 38)"

say "a second start hands its file to the first and ends"
mark=$(sound_size)
launch "$elsewhere" "$work/second.raw" "$tracks/${rows[line_feed_row]}"
second_pid=$launched_pid
other_pids+=("$second_pid")
second_start_exits "$second_pid"
[ ! -e "$work/second.raw" ] || fail "the second start opened a sound output of its own"
expect_pitches "$mark" 20 $(pitches_from "$line_feed_row")

say "a relative path with %, # and ?"
mark=$(sound_size)
launch "$more" "$work/third.raw" -style fusion "${special##*/}"
third_pid=$launched_pid
other_pids+=("$third_pid")
second_start_exits "$third_pid"
expect_pitches "$mark" 20 1100

say "without a session bus a second start is a player of its own"
mkdir -p -m 700 "$work/empty-runtime"
hand_over "$work/empty-runtime"
launch_env=(DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus-here" XDG_RUNTIME_DIR="$work/empty-runtime")
launch "$elsewhere" "$work/own.raw" "$tracks/${rows[0]}"
own_pid=$launched_pid
launch_env=()
other_pids+=("$own_pid")
[ -n "$(wait_for_player_window "$own_pid")" ] || fail "no window of a player of its own"
main_sound=$sound sound=$work/own.raw
sound_after 0 0.1
expect_pitches 0 20 $(pitches_from 0)
sound=$main_sound
kill "$own_pid"
wait "$own_pid" 2>/dev/null || true

say "with no session bus named anywhere the player launches none"
mkdir -p "$work/launcher"
printf '#!/bin/sh\ntouch "%s/launcher/ran"\nexit 1\n' "$work" >"$work/launcher/dbus-launch"
chmod +x "$work/launcher/dbus-launch"
hand_over "$work/launcher"
launch_env=(-u DBUS_SESSION_BUS_ADDRESS PATH="$work/launcher:$PATH")
launch "$elsewhere" "$work/no-bus.raw"
no_bus_pid=$launched_pid
launch_env=()
other_pids+=("$no_bus_pid")
[ -n "$(wait_for_player_window "$no_bus_pid")" ] || fail "no window of a player without a session bus"
[ ! -e "$work/launcher/ran" ] || fail "the player ran dbus-launch"
kill "$no_bus_pid"
wait "$no_bus_pid" 2>/dev/null || true

say "without a file a second start is a player of its own"
launch "$elsewhere" "$work/plain.raw"
plain_pid=$launched_pid
other_pids+=("$plain_pid")
[ -n "$(wait_for_player_window "$plain_pid")" ] || fail "no window of a second player"
kill "$plain_pid"
wait "$plain_pid" 2>/dev/null || true

say "close the first: its settings hold the last file handed to it"
close_player
printf '\xcf\xf3\xf2\xfc = %s\r\n\xcf\xee\xe7\xe8\xf6\xe8\xff = %d\r\n' "$special" 0 >"$work/expected.pcs"
cmp -s "$work/expected.pcs" "$home/vor.pcs" || fail "vor.pcs holds: $(od -An -c "$home/vor.pcs" | tr -s ' ')"
[ ! -e "$more/vor.pcs" ] || fail "the third start wrote settings"
expect_no_stalls_or_paint_warnings

step=finished
echo "open with: passed"
