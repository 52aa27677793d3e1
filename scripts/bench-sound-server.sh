#!/usr/bin/env bash
# The player on real sound servers, measured by what their sink plays:
#   - dropouts: a steady tone for LOAD_SECONDS with a busy loop on every core; how many gaps of
#     2 ms or more, and the longest;
#   - recovery: then the server killed (SIGKILL) and started again while the tone plays; the
#     time from the server's return (its sink playing again) to the tone being heard, and from
#     the server answering to the player's stream being listed on it, medians of RESTARTS (a
#     fresh PulseAudio null sink plays nothing for about 2 s, which the first hides).
# Each setup runs in its own Xvfb with openbox: PulseAudio, PipeWire through SDL's pipewire
# driver, PipeWire through SDL's pulseaudio driver.
#   scripts/bench-sound-server.sh [BUILD_DIR] [SETUP...]   (defaults: build/release, all three)
#   environment: RESTARTS (5), LOAD_SECONDS (20), GIVE_UP_SECONDS (5: no sound by then is "none")
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
restarts=${RESTARTS:-5}
load_seconds=${LOAD_SECONDS:-20}
give_up_seconds=${GIVE_UP_SECONDS:-5}

if [ "${1:-}" != --one ]; then
  build_dir=$(realpath "${1:-$root/build/release}")
  [ -x "$build_dir/app/quorvel" ] || { echo "build quorvel in $build_dir first" >&2; exit 1; }
  shift || true
  [ $# -gt 0 ] || set -- pulseaudio pipewire pipewire-pulse
  echo "quorvel on real sound servers ($build_dir); recovery over $restarts restarts, dropouts over $load_seconds s under full load"
  for setup in "$@"; do
    bash "$0" --one "$build_dir" "$setup" 2>"$build_dir/bench-sound-server-$setup.log" | grep '^  ' ||
      echo "  $setup: failed or skipped; see $build_dir/bench-sound-server-$setup.log"
  done
  exit 0
fi

# --one BUILD_DIR SETUP: one setup, in this process's own display and server
build_dir=$2
scenario_name=bench
# shellcheck source=tests/e2e/sound_server_scenario_lib.sh
source "$root/tests/e2e/sound_server_scenario_lib.sh" "$build_dir/app/quorvel" "$build_dir/skin/art" "$3"
exec 3>&1 1>&2 # the scenario steps talk on stderr; the figures go to the caller

make_tone_folder 1 $((restarts * (give_up_seconds + 5) + load_seconds + 30))
sound_server_start "$server_kind" || fail "the server did not start"
record
start_player_on_server
play_row 0
wait_for_tone "${pitches[0]}" 0.5 5

for ((core = 0; core < $(nproc); ++core)); do
  setpriv --pdeathsig KILL bash -c 'while :; do :; done' &
  helper_pids+=($!)
done
load_from=$(recording_size)
wait_recorded "$(awk -v f="$load_from" -v l="$load_seconds" -v r="$sound_server_bytes_per_second" 'BEGIN{print f / r + l}')"
stop_helpers
load_start=$(awk -v s="$(cat "${recordings[-1]}.start")" -v f="$load_from" -v r="$sound_server_bytes_per_second" 'BEGIN{printf "%.3f", s + f / r}')
dropouts=$("$python" "$test_lib/sound_timeline.py" dropouts "${recordings[-1]}" --zero "$load_start" |
  awk -v l="$load_seconds" '$1 >= 0 && $1 <= l')
tone_heard=$("$python" "$test_lib/sound_timeline.py" segments "${recordings[-1]}" --zero "$load_start" |
  awk -v l="$load_seconds" '$1 == "tone" && $4 > 0 && $3 < l { t += ($4 < l ? $4 : l) - ($3 > 0 ? $3 : 0) } END { printf "%.1f", t }')

# first_tone_in RECORDING: seconds from the recording's first byte to the first tone in it
first_tone_in() {
  "$python" "$test_lib/sound_timeline.py" segments "$1" | awk '$1 == "tone" { print $3; exit }'
}
recoveries=() streams_back=() restart_seconds=() lost=0
for ((restart = 1; restart <= restarts; ++restart)); do
  recording_stop
  killed=$(sound_server_now)
  sound_server_kill
  sound_server_start "$server_kind" || fail "the server did not start again"
  answered=$(sound_server_now)
  note_stream_back "$work/stream-back-$restart"
  record
  restart_seconds+=("$(awk -v k="$killed" -v s="$(cat "${recordings[-1]}.start")" 'BEGIN{printf "%.2f", s - k}')")
  # the tone is steady, so the first of it in GIVE_UP_SECONDS of recording is the recovery
  recording_wait_bytes $((give_up_seconds * sound_server_bytes_per_second)) $((give_up_seconds + 5)) || true
  heard_at=$(first_tone_in "${recordings[-1]}")
  stop_helpers
  [ ! -s "$work/stream-back-$restart" ] ||
    streams_back+=("$(awk -v t="$(cat "$work/stream-back-$restart")" -v a="$answered" 'BEGIN{printf "%.2f", t - a}')")
  if [ -n "$heard_at" ]; then recoveries+=("$heard_at"); else lost=$((lost + 1)); fi
done

median() { sort -n | awk 'NF { v[++n] = $1 } END { if (n) print v[int((n + 1) / 2)] " s"; else print "none" }'; }
{
  echo "  $sound_setup: recovery from the server's return to sound: median $(printf '%s\n' "${recoveries[@]}" | median)" \
    "(${recoveries[*]:-none}; no sound within ${give_up_seconds} s: $lost of $restarts)"
  echo "  $sound_setup: the player's stream listed again, from the server answering: median" \
    "$(printf '%s\n' "${streams_back[@]}" | median) (${streams_back[*]:-none}; within 5 s: ${#streams_back[@]} of $restarts)"
  echo "  $sound_setup: server restart, kill to its sink playing: median $(printf '%s\n' "${restart_seconds[@]}" | median)"
  if [ -n "$dropouts" ]; then
    echo "  $sound_setup: under full load: $(wc -l <<<"$dropouts") dropouts of 2 ms or more, longest" \
      "$(awk '{ if ($2 > m) m = $2 } END { print m }' <<<"$dropouts") ms; tone heard ${tone_heard} of ${load_seconds} s"
  else
    echo "  $sound_setup: under full load: no dropout of 2 ms or more; tone heard ${tone_heard} of ${load_seconds} s"
  fi
} >&3
step=finished
