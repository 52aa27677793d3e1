# shellcheck shell=bash
# Shared by the shell tests, scenarios and benchmarks that start the real player on an X
# display: the one way to start a private X server (with openbox when asked) and the one way to
# start the player and find its window by its process.

# start_player_in FOLDER COMMAND...: runs COMMAND (the player, or `env VAR=VALUE... player`) in
# FOLDER in the background with no shell left in between, so player_pid is the player's own
# process: the one to find windows by, signal and wait for.
start_player_in() {
  local folder=$1
  shift
  (cd "$folder" && exec "$@") &
  player_pid=$!
}

# wait_for_exit PID SECONDS: true once PID has ended within SECONDS (its status is left for the
# caller's `wait PID`); false while it is still running then.
wait_for_exit() {
  local deadline=$((SECONDS + $2))
  while kill -0 "$1" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# wait_for_player_window PID: prints the id of the player's first visible
# window once it is mapped (within about 20 s); prints nothing and fails otherwise.
wait_for_player_window() {
  local pid=$1 window=
  for _ in $(seq 200); do
    # --all: xdotool otherwise takes a window that meets any one of the conditions
    window=$(xdotool search --all --pid "$pid" --onlyvisible --name . 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] && echo "$window"
}

# start_private_xvfb WIDTHxHEIGHTxDEPTH FOLDER: starts a bare Xvfb on a display the server picks
# itself (so two at once cannot race for a number), exports DISPLAY and sets xvfb_pid; fails if
# the server is not answering within about 20 s. The server keeps its state when its last client
# leaves (-noreset): with no window manager, the readiness check itself is such a client. Its
# output goes to FOLDER/xvfb.log, which private_xvfb_report shows.
start_private_xvfb() {
  local screen=$1 number_file=$2/display-number
  xvfb_log=$2/xvfb.log
  : >"$number_file"
  Xvfb -displayfd 3 -noreset -screen 0 "$screen" -nolisten tcp 3>"$number_file" >"$xvfb_log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 200); do
    if [ -s "$number_file" ]; then
      export DISPLAY=":$(tr -d '\n' <"$number_file")"
      xdpyinfo >/dev/null 2>&1 && return 0
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
# private_xvfb_report: what a failing test says of its X server
private_xvfb_report() {
  if kill -0 "$xvfb_pid" 2>/dev/null; then echo "Xvfb on $DISPLAY is running"; else echo "Xvfb on $DISPLAY has ended"; fi
  sed 's/^/  xvfb: /' "$xvfb_log"
}

# start_private_display NAME [openbox]: a private Xvfb (start_private_xvfb, 1280x1024), with
# openbox on it when asked, in a fresh folder x_folder named after NAME; when Xvfb does not start
# it says why, cleans up and exits the script with status 1. close_display ends both and removes
# the folder.
start_private_display() {
  x_folder=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  openbox_pid=
  if ! start_private_xvfb 1280x1024x24 "$x_folder"; then
    echo "${scenario_name:-$1}: Xvfb did not start" >&2
    private_xvfb_report >&2
    close_display
    exit 1
  fi
  [ "${2:-}" = openbox ] || return 0
  openbox >"$x_folder/openbox.log" 2>&1 &
  openbox_pid=$!
  for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
}
close_display() {
  [ -z "${openbox_pid:-}" ] || kill "$openbox_pid" 2>/dev/null || true
  [ -z "${xvfb_pid:-}" ] || kill "$xvfb_pid" 2>/dev/null || true
  wait ${openbox_pid:+"$openbox_pid"} ${xvfb_pid:+"$xvfb_pid"} 2>/dev/null || true
  rm -rf "$x_folder"
}
