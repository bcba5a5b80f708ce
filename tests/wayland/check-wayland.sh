#!/usr/bin/env bash
# The login dialog on Wayland: under weston without a seat (as on a headless machine or a kiosk whose
# keyboard is not attached yet) it shows, its accessible tree is readable and login-dismiss ends it;
# under weston with a seat, inside a virtual X server, an operator signs on by typing.
# Usage: check-wayland.sh BIN_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/display-servers.sh
. "$here/../../scripts/display-servers.sh"
in_own_dbus_session VARNEL_WAYLAND_SESSION "$0" "$@"
make_private_work_folder

# Ends login-host's run and checks its exit status.
host_ends_with() {
  local expected=$1 status=0
  for _ in $(seq 300); do kill -0 "$host" 2>/dev/null || break; sleep 0.1; done
  wait "$host" || status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "wayland: login-host ended with $status, not $expected" >&2
    tail -n 40 "$work/host.log" >&2
    return 1
  fi
}

dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
"$bin/login-admin" init "$work/env" >/dev/null
# shellcheck disable=SC1091
. "$work/env/env.sh"
echo SECRET1 | "$bin/login-admin" add-operator OP1
unset DISPLAY
export QT_QPA_PLATFORM=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

# A compositor without a seat: no keyboard, no pointer.
start_weston_headless "$work" varnel-headless
WAYLAND_DISPLAY=varnel-headless "$bin/login-host" >"$work/host.log" 2>&1 &
host=$!
/usr/bin/python3 "$here/wayland_dialog.py" tree
"$bin/login-dismiss"
host_ends_with 1

# A compositor with a seat: weston inside a virtual X server takes the server's keyboard.
start_x_server "$work"
start_weston_with_seat "$work" varnel-x11
WAYLAND_DISPLAY=varnel-x11 "$bin/login-host" >"$work/host.log" 2>&1 &
host=$!
/usr/bin/python3 "$here/wayland_dialog.py" sign-on SECRET1
host_ends_with 0
echo "wayland: the dialog shows without a seat and signs on with one"
