#!/usr/bin/env bash
# on_private_display.sh COMMAND...
# Runs COMMAND on a private bare Xvfb (the server picks its display number), started and stopped here.
set -uo pipefail
source "$(dirname "$0")/../../tests/lib/player_window.sh"
trap close_display EXIT
start_private_display quorvel-private-x
env -u QT_QPA_PLATFORM "$@"
