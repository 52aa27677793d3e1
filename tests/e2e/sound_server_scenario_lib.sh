# shellcheck shell=bash
# What the scenarios heard through a real sound server share: a private Xvfb with openbox, the
# server (tests/lib/sound_server.sh) with a recording of its sink, a folder of distinct tones,
# and reading the recordings back as a timeline of tones (tests/lib/sound_timeline.py).
# Sourced by a scenario after it sets scenario_name; takes the scenario's arguments
#   QUORVEL_BINARY SKIN_ART_DIR SETUP
# where SETUP is pulseaudio (PulseAudio, SDL's pulseaudio driver), pipewire (PipeWire, SDL's
# pipewire driver) or pipewire-pulse (PipeWire, SDL's pulseaudio driver). Exits 77 when the
# server's programs are not installed.
: "${scenario_name:?the scenario sets scenario_name before sourcing this}"
sound_setup=${3:?usage: $0 QUORVEL_BINARY SKIN_ART_DIR pulseaudio|pipewire|pipewire-pulse}
case $sound_setup in
  pulseaudio) server_kind=pulseaudio sdl_driver=pulseaudio ;;
  pipewire) server_kind=pipewire sdl_driver=pipewire ;;
  pipewire-pulse) server_kind=pipewire sdl_driver=pulseaudio ;;
  *) echo "$scenario_name: unknown setup $sound_setup" >&2; exit 2 ;;
esac
scenario_name="$scenario_name ($sound_setup)"
e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
test_lib=$(cd "$e2e_dir/../lib" && pwd)
# shellcheck source=tests/lib/sound_server.sh
source "$test_lib/sound_server.sh"
# shellcheck source=tests/lib/player_window.sh
source "$test_lib/player_window.sh"
if ! sound_server_available "$server_kind"; then
  echo "$scenario_name: $server_kind is not installed, skipped"
  exit 77
fi

# A display of our own, so the scenario neither needs nor disturbs anyone else's.
start_private_display quorvel-sound-x openbox

# shellcheck source=tests/e2e/scenario_lib.sh
source "$e2e_dir/scenario_lib.sh" "$1" "$2"
here=$e2e_dir # where screen_probe.py is, also for a script outside this folder
sound_server_init "$work/server"
# The player, the scenario's helpers, the server, then the display go; scenario_lib's finish
# keeps $work on failure.
helper_pids=()
stop_helpers() {
  local pid
  for pid in "${helper_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${helper_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  helper_pids=()
}
sound_scenario_exit() {
  local status=$?
  # finish reads the scenario's status from $?, which must not end this trap under errexit.
  set +e
  if [ -n "$player_pid" ] && kill -0 "$player_pid" 2>/dev/null; then
    kill "$player_pid" 2>/dev/null || true
    wait "$player_pid" 2>/dev/null || true
  fi
  player_pid=
  stop_helpers
  sound_server_cleanup
  close_display
  (exit "$status")
  finish
}
trap sound_scenario_exit EXIT
# The server's runtime dir is private to root, who runs the tests: so does the player here.
as_user=()

# --- the folder: one distinct pitch per row, in the order the player lists them ----------------
rows=() pitches=()
# make_tone_folder COUNT SECONDS: rows[i] plays pitches[i]; all pitches far apart
make_tone_folder() {
  local index
  mkdir -p "$tracks"
  for ((index = 0; index < $1; ++index)); do touch "$tracks/tone-$index.wav"; done
  mapfile -t rows < <(listed_rows "$tracks")
  [ "${#rows[@]}" -eq "$1" ] || fail "expected $1 listed tracks, have ${rows[*]}"
  pitches=()
  for ((index = 0; index < $1; ++index)); do
    pitches+=($((300 + 200 * index)))
    tone "$tracks/${rows[index]}" "$2" "${pitches[index]}"
  done
}

# --- what was heard ---------------------------------------------------------------------------
# Every recording of the scenario, glued on the wall clock; times count from heard_zero.
recordings=() heard_zero=0
timeline() {
  local IFS=,
  "$python" "$test_lib/sound_timeline.py" "$1" "${recordings[@]}" --zero "$heard_zero" --snap "${pitches[*]}"
}
# record [LATENCY_MS]: start the next recording (recording_start)
record() {
  recordings+=("$work/heard-${#recordings[@]}.raw")
  recording_start "${recordings[-1]}" "$@" || fail "no sound came from the server's sink"
}
heard_description() { timeline describe; }
# tone_runs: "PITCH START END HEARD" for each stretch of one tone, the same tone merged across
# the silences and unrecorded stretches between its parts; HEARD leaves those out
tone_runs() {
  timeline segments | awk '$1 == "tone" {
      if (n && pitch[n] == $2) { end[n] = $4 } else { n++; pitch[n] = $2; start[n] = $3; end[n] = $4 }
      heard[n] += $4 - $3 }
    END { for (i = 1; i <= n; i++) printf "%s %s %s %.3f\n", pitch[i], start[i], end[i], heard[i] }'
}
tone_sequence() { tone_runs | awk '{ printf "%s%s", sep, $1; sep = " " } END { print "" }'; }
# fail_heard MESSAGE: fails, telling what the recordings hold
fail_heard() { fail "$* -- heard: $(heard_description)"; }
seconds_since_zero() { awk -v now="$(sound_server_now)" -v zero="$heard_zero" 'BEGIN{printf "%.2f", now - zero}'; }

# wait_for_tone PITCH SECONDS TIMEOUT: until the recordings hold PITCH for SECONDS in one stretch
wait_for_tone() {
  local deadline=$((SECONDS + $3))
  until tone_runs | awk -v p="$1" -v s="$2" '$1 == p && $4 >= s { found = 1 } END { exit !found }'; do
    [ "$SECONDS" -lt "$deadline" ] || fail_heard "no ${1} Hz tone for ${2} s within $3 s"
    sleep 0.2
  done
}
# wait_for_tone_start PITCH TIMEOUT: sets tone_started_at to when PITCH began (from heard_zero)
wait_for_tone_start() {
  wait_for_tone "$1" 0.1 "$2"
  # shellcheck disable=SC2034 # for the scenarios
  tone_started_at=$(tone_runs | awk -v p="$1" '$1 == p { print $2; exit }')
}
# sleep_until SECONDS: until that long after heard_zero
sleep_until() {
  sleep "$(awk -v now="$(sound_server_now)" -v z="$heard_zero" -v at="$1" 'BEGIN{d = z + at - now; print (d > 0 ? d : 0)}')"
}
# wait_recorded SECONDS: until the current recording holds SECONDS of sound
wait_recorded() {
  recording_wait_bytes "$(awk -v s="$1" -v r="$sound_server_bytes_per_second" 'BEGIN{print int(s * r)}')" \
    $(($(printf '%.0f' "$1") + 10)) || fail_heard "the recording stopped growing"
}

# expect_folder_order SECONDS [ROW]: every row's tone is heard, in list order, each for SECONDS
# (within 0.25 s; a stream that ran dry and went on adds no time; ROW's length is left to the
# caller), and nothing else is
expect_folder_order() {
  local runs
  runs=$(tone_runs)
  [ "$(tone_sequence)" = "${pitches[*]}" ] || fail_heard "heard tones $(tone_sequence), wanted ${pitches[*]}"
  awk -v s="$1" -v skip="${2:--1}" 'NR - 1 != skip && ($4 < s - 0.25 || $4 > s + 0.25) { exit 1 }' <<<"$runs" ||
    fail_heard "a tone was not heard for ${1} s: $(awk '{ printf "%s%s Hz %s s", sep, $1, $4; sep = ", " }' <<<"$runs")"
}

# --- the player -------------------------------------------------------------------------------
start_player_on_server() { start_player "$sdl_driver"; }
# play_row ROW: power on, open the drawer, double-click ROW; heard_zero is the double-click
play_row() {
  power_on_and_open
  expect_selected_row 0 3
  heard_zero=$(sound_server_now)
  double_click_row "$1"
}
# note_stream_back FILE: in the background, writes to FILE the wall-clock time at which the
# server first lists a stream to play (a PulseAudio null sink only plays about 2 s after the
# server starts, so this tells sooner than the sound whether the player came back); gives up
# after 5 s
note_stream_back() {
  (
    deadline=$((SECONDS + 5))
    until [ -n "$(pactl list short sink-inputs 2>/dev/null)" ]; do
      [ "$SECONDS" -lt "$deadline" ] || exit 0
      sleep 0.02
    done
    sound_server_now >"$1"
  ) &
  helper_pids+=($!)
}
player_fds() { find "/proc/$player_pid/fd" -mindepth 1 -maxdepth 1 | wc -l; }
player_rss_kb() { awk '/^VmRSS/ { print $2 }' "/proc/$player_pid/status"; }
