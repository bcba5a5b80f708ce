#!/usr/bin/env bash
# Cold start: from the start of login-host to its dialog ready for input (the process, its libraries,
# the application, the product's start-up and the first frame), against a bare Qt program that shows
# the same controls, each a new process each time; on X (a virtual X server) and on Wayland (weston with
# a seat inside one), in an environment over local files.
# Usage: bash bench/coldstart/run.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-20}
bash scripts/build.sh >/dev/null

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
build/bin/login-admin init "$work/env" >/dev/null
# shellcheck disable=SC1091
. "$work/env/env.sh"
echo BENCH1 | build/bin/login-admin add-operator BENCH
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# shellcheck source=scripts/display-servers.sh
. scripts/display-servers.sh
start_x_server "$work"
echo "== X, local files"
QT_QPA_PLATFORM=xcb python3 bench/coldstart/coldstart.py "$rounds" build/bin/login-host build/bin/bare-login

start_weston_with_seat "$work" varnel-coldstart
echo "== Wayland, local files"
WAYLAND_DISPLAY=varnel-coldstart QT_QPA_PLATFORM=wayland \
  python3 bench/coldstart/coldstart.py "$rounds" build/bin/login-host build/bin/bare-login
