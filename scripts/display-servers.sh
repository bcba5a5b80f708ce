#!/usr/bin/env bash
# Display servers of their own for the checks, benchmarks and grabs that show the dialog: a virtual X
# server, weston with a seat inside it, and weston without a seat. Source this file; the servers are
# jobs of the calling shell (end them with kill $(jobs -p)), each keeps its log in the folder given.

# Runs the calling script again inside a D-Bus session of its own (dbus-run-session), once: MARKER, a
# variable the second run finds set, tells the two apart.
in_own_dbus_session() { # MARKER SCRIPT [ARGUMENT...]
  local marker=$1
  shift
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ "${!marker:-}" != 1 ]; then
    export "$marker=1"
    exec dbus-run-session -- bash "$@"
  fi
}

# A folder of the caller's own ($work), removed at the end with the jobs it started, holding the runtime
# folder (XDG_RUNTIME_DIR): the user's named events (the dismissal of a waiting dialog) and the
# compositors' sockets live there, so a test beside it that sets them ends nothing of the caller's.
make_private_work_folder() {
  work=$(mktemp -d)
  mkdir -m 700 "$work/runtime"
  export XDG_RUNTIME_DIR=$work/runtime
  trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
}

# Waits for a file to appear; says what the program that should make it said when it does not.
wait_for_file() { # FILE LOG
  for _ in $(seq 600); do [ -e "$1" ] && return 0; sleep 0.1; done
  echo "$1 did not appear:" >&2
  tail -n 20 "$2" >&2
  return 1
}

# A virtual X server; exports DISPLAY.
start_x_server() { # FOLDER
  exec 3>"$1/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$1/xvfb.log" 2>&1 &
  for _ in $(seq 600); do [ -s "$1/display" ] && break; sleep 0.1; done
  if [ ! -s "$1/display" ]; then
    echo "the virtual X server did not start:" >&2
    cat "$1/xvfb.log" >&2
    return 1
  fi
  DISPLAY=:$(head -n 1 "$1/display")
  export DISPLAY
}

# weston inside the X server (start_x_server first) at XDG_RUNTIME_DIR/SOCKET: its window holds the X
# server's keyboard, and its shell has started, before it returns; a client that comes earlier may
# never be activated.
start_weston_with_seat() { # FOLDER SOCKET
  weston --backend=x11-backend.so --socket="$2" --width=1024 --height=768 --idle-time=0 \
    >"$1/weston-$2.log" 2>&1 &
  local weston=$!
  wait_for_file "$XDG_RUNTIME_DIR/$2" "$1/weston-$2.log"
  xdotool search --sync --class "Weston Compositor" windowfocus
  for _ in $(seq 100); do pgrep -P "$weston" -f weston-desktop-shell >/dev/null && break; sleep 0.1; done
  sleep 1
}

# weston without a seat (no keyboard, no pointer) at XDG_RUNTIME_DIR/SOCKET; further arguments are
# weston's.
start_weston_headless() { # FOLDER SOCKET [ARGUMENT...]
  local folder=$1 socket=$2
  shift 2
  weston --backend=headless-backend.so --socket="$socket" --idle-time=0 "$@" >"$folder/weston-$socket.log" 2>&1 &
  wait_for_file "$XDG_RUNTIME_DIR/$socket" "$folder/weston-$socket.log"
}
