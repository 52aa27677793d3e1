# shellcheck shell=bash
# A real sound server (PulseAudio, or PipeWire with its PulseAudio front end) with one null sink
# named "out", run privately for a test, and a recording of what that sink plays.
#
#   sound_server_init FOLDER        once: where runtime dirs, logs and recordings go; hooks cleanup
#                                   into the caller's EXIT trap (set that trap before calling this)
#   sound_server_environment KIND   export the environment a client of KIND needs (below), even
#                                   before the server runs
#   sound_server_start KIND         pulseaudio | pipewire; returns once a client can play to "out"
#   sound_server_kill               SIGKILL every process of the server, as a crash would
#   sound_server_stop               SIGTERM, then wait for it to end
#   sound_server_restart            kill, then start the same kind again in the same runtime dir
#   recording_start FILE [LATENCY_MS]
#                                   record the sink's monitor (s16le, 44100 Hz, stereo) to FILE
#                                   and write the wall-clock time of its first byte to FILE.start
#                                   (sound_timeline.py clock, beside this file); LATENCY_MS is the
#                                   latency the recorder asks of the server (20 unless given)
#   recording_stop                  end the recording (it also ends by itself when the server dies)
#   sound_server_now                the wall clock (seconds, as the .start files hold it)
#
# The environment a player needs is exported by sound_server_environment and sound_server_start:
# XDG_RUNTIME_DIR, PULSE_SERVER, PULSE_CLIENTCONFIG (autospawn off, so a client never brings a
# killed server back by itself), PULSE_COOKIE and PIPEWIRE_RUNTIME_DIR. SDL_AUDIODRIVER is the
# caller's choice: both servers take "pulseaudio", PipeWire also "pipewire". Clients must run as
# the server's user (root here): the runtime dir is private to it.
#
# The server and the recording die with the shell that started them (a test killed outright
# leaves nothing behind), so call sound_server_start and recording_start from the script's own
# shell, not from a subshell or a command substitution.
#
# Readiness is waited for, never slept on: the server answers `pactl info` and "out" is the
# default sink. A fresh null sink first sleeps a whole block (about 2 s) before it follows the
# latency its clients ask for, so recording_start also waits for the monitor's first bytes: from
# then on a new stream is heard within a few tens of milliseconds.
sound_server_folder='' sound_server_kind='' sound_server_pid='' recording_pid='' recording_file=''
# shellcheck disable=SC2034 # for the callers: what the recordings hold, s16le stereo at 44100 Hz
sound_server_bytes_per_second=176400
sound_server_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

sound_server_now() { local now=$EPOCHREALTIME; echo "${now/,/.}"; }

# sound_server_available KIND: are the programs for KIND installed?
sound_server_available() {
  local program
  case $1 in
    pulseaudio) set -- pulseaudio pactl parec ;;
    pipewire) set -- pipewire pw-cli wireplumber pipewire-pulse dbus-run-session pactl parec ;;
    *) return 1 ;;
  esac
  for program in "$@"; do command -v "$program" >/dev/null || return 1; done
}

sound_server_init() {
  sound_server_folder=$1
  mkdir -p "$sound_server_folder/home"
  printf 'autospawn = no\n' >"$sound_server_folder/client.conf"
  export PULSE_CLIENTCONFIG=$sound_server_folder/client.conf
  export PULSE_COOKIE=$sound_server_folder/home/.config/pulse/cookie
  # Run our cleanup first, then whatever the caller had, with the status the script ended with.
  local previous
  previous=$(trap -p EXIT)
  eval "set -- ${previous:-x x x}"
  # shellcheck disable=SC2064,SC2154 # the caller's command is put in now, on purpose
  trap "sound_server_exit_status=\$?; sound_server_cleanup; (exit \$sound_server_exit_status); ${previous:+$3}" EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

sound_server_cleanup() {
  recording_stop
  [ -z "$sound_server_pid" ] || sound_server_kill
}

# sound_server_wait TIMEOUT COMMAND...: poll COMMAND until it succeeds; fails at TIMEOUT seconds
# or as soon as the server has ended
sound_server_wait() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    kill -0 "$sound_server_pid" 2>/dev/null || return 1
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.02
  done
}

sound_server_environment() {
  : "${sound_server_folder:?sound_server_init first}"
  local run=$sound_server_folder/$1-run
  mkdir -p "$run"
  chmod 700 "$run"
  export XDG_RUNTIME_DIR=$run PIPEWIRE_RUNTIME_DIR=$run PULSE_SERVER=unix:$run/pulse/native
}

# sound_server_launch KIND: start the server's processes, not waiting for them
sound_server_launch() {
  local log=$sound_server_folder/$1.log
  echo "--- start $(sound_server_now)" >>"$log"
  # Each process dies with its parent, so a test killed outright leaves no server behind; setsid
  # gives the server its own process group, which sound_server_kill ends as a whole.
  local server_env=(env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME="$sound_server_folder/home"
    XDG_CONFIG_HOME="$sound_server_folder/home/.config" XDG_STATE_HOME="$sound_server_folder/home/.local/state")
  case $1 in
    pulseaudio)
      "${server_env[@]}" setpriv --pdeathsig KILL setsid pulseaudio -n --daemonize=no --exit-idle-time=-1 \
        -L "module-null-sink sink_name=out" -L module-native-protocol-unix >>"$log" 2>&1 &
      ;;
    pipewire)
      # The session manager and the PulseAudio front end give up if PipeWire does not answer yet.
      "${server_env[@]}" setpriv --pdeathsig KILL setsid dbus-run-session -- setpriv --pdeathsig KILL bash -c '
        setpriv --pdeathsig KILL pipewire &
        until timeout 5 pw-cli info 0 >/dev/null 2>&1; do
          kill -0 $! 2>/dev/null || { wait $!; echo "pipewire ended with status $?"; exit 1; }
          sleep 0.02
        done
        setpriv --pdeathsig KILL wireplumber & setpriv --pdeathsig KILL pipewire-pulse & wait' >>"$log" 2>&1 &
      ;;
    *) echo "sound_server_start: unknown server $1" >&2; return 1 ;;
  esac
  sound_server_pid=$!
}

# PipeWire, started again while a player kept reconnecting, was once seen wedged for good: its
# PulseAudio front end never answered and the session manager never activated the player's stream
# (once in a whole test run; ten more runs of that test and a dozen restarts by hand did not show
# it again). A start that gets no answer in 10 s is
# reported and made once more, from scratch: the tests judge the players by when the server
# answered, and a server that never answers is not the player's doing.
sound_server_start() {
  sound_server_environment "$1"
  sound_server_kind=$1
  local log=$sound_server_folder/$1.log attempt
  for attempt in 1 2; do
    sound_server_launch "$1" || return 1
    # Each question is time-boxed: a server that takes the connection and never answers must not
    # hold up the loop past its deadline.
    sound_server_wait 10 timeout 2 pactl info && break
    echo "sound_server_start: $1 did not answer within 10 s (start $attempt of 2); its log:" >&2
    sed 's/^/  /' "$log" >&2
    sound_server_kill
    [ "$attempt" -lt 2 ] || return 1
  done
  # PipeWire's front end may answer before it can make a sink ("Not supported"): ask again.
  sound_server_wait 20 sound_server_out_is_default || {
    echo "sound_server_start: $1 never made \"out\" its default sink; its log:" >&2
    sed 's/^/  /' "$log" >&2
    return 1
  }
}
# sound_server_out_is_default: makes the sink "out" where the server lacks it, makes it the
# default; true once the server reports it as the default (with PipeWire, the session manager
# sets it, and links streams to it)
sound_server_out_is_default() {
  [ "$(pactl get-default-sink 2>/dev/null)" != out ] || return 0
  pactl list short sinks 2>/dev/null | awk '$2 == "out" { found = 1 } END { exit !found }' ||
    pactl load-module module-null-sink sink_name=out >/dev/null 2>&1 || return 1
  pactl set-default-sink out 2>/dev/null || return 1
  [ "$(pactl get-default-sink 2>/dev/null)" = out ]
}

sound_server_end() {
  local signal=$1
  [ -n "$sound_server_pid" ] || return 0
  kill "-$signal" -- "-$sound_server_pid" 2>/dev/null || true
  wait "$sound_server_pid" 2>/dev/null || true
  sound_server_pid=
  # The group may outlive its leader for a moment; the socket is what clients see.
  local deadline=$((SECONDS + 10))
  while timeout 2 pactl info >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "sound_server: the server still answers" >&2; return 1; }
    sleep 0.02
  done
}
sound_server_kill() { sound_server_end KILL; }
sound_server_stop() { sound_server_end TERM; }
sound_server_restart() {
  sound_server_kill && sound_server_start "$sound_server_kind"
}

recording_start() {
  recording_stop
  recording_file=$1
  : >"$recording_file"
  # A short latency asks the sink to render in small blocks, so the recording follows closely.
  # The server then runs every client at that pace: a test of how a player holds up at its own
  # pace asks for no less than the player does.
  setpriv --pdeathsig KILL parec -d out.monitor --latency-msec="${2:-20}" --format=s16le --rate=44100 \
    --channels=2 --raw >"$recording_file" 2>>"$sound_server_folder/parec.log" &
  recording_pid=$!
  local deadline=$((SECONDS + 10))
  while [ ! -s "$recording_file" ]; do
    if ! kill -0 "$recording_pid" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
      echo "recording_start: no sound came from out.monitor" >&2
      return 1
    fi
    sleep 0.01
  done
  python3 "$sound_server_lib/sound_timeline.py" clock "$recording_file" >"$recording_file.start"
}

recording_stop() {
  [ -n "$recording_pid" ] || return 0
  kill "$recording_pid" 2>/dev/null || true
  wait "$recording_pid" 2>/dev/null || true
  recording_pid=
}

# recording_size: bytes recorded so far
recording_size() { stat -c %s "$recording_file" 2>/dev/null || echo 0; }
# recording_wait_bytes SIZE TIMEOUT: wait until the recording holds SIZE bytes
recording_wait_bytes() {
  local deadline=$((SECONDS + $2))
  while [ "$(recording_size)" -lt "$1" ]; do
    if [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$recording_pid" 2>/dev/null; then return 1; fi
    sleep 0.02
  done
}
