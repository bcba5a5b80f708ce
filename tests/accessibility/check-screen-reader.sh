#!/usr/bin/env bash
# A real AT-SPI client against the login dialog: a virtual X server, a D-Bus session with the
# accessibility bus, the dialog of a product environment of its own (login-host) with Qt's AT-SPI bridge
# on, and screen_reader.py reading its tree and listening to every event while it types.
# Usage: check-screen-reader.sh BIN_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/display-servers.sh
. "$here/../../scripts/display-servers.sh"
in_own_dbus_session VARNEL_SCREEN_READER_SESSION "$0" "$@"
make_private_work_folder
# A loaded machine (the sanitizer build, tests side by side) may take seconds to start the server.
start_x_server "$work"
# The accessibility bus, before the dialog looks for it.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null

"$bin/login-admin" init "$work/env" >/dev/null
# shellcheck disable=SC1091
. "$work/env/env.sh"
echo SECRET1 | "$bin/login-admin" add-operator OP1
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$bin/login-host" >"$work/host.log" 2>&1 &
host=$!
status=0
/usr/bin/python3 "$here/screen_reader.py" WRONG2 || status=$?
if [ "$status" -ne 0 ]; then
  # What the dialog's process said, and whether it still runs: a check that lost the application
  # tells why.
  if kill -0 "$host" 2>/dev/null; then echo "screen reader: login-host still runs"; else
    wait "$host" && echo "screen reader: login-host ended with 0" || echo "screen reader: login-host ended with $?"
  fi
  tail -n 40 "$work/host.log"
fi
exit "$status"
