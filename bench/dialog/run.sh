#!/usr/bin/env bash
# Times the login dialog from Show to ready for input against a bare Qt dialog of the same controls:
# offscreen, on a virtual X server (window creation then costs what it costs on a display) and on
# Wayland (weston with a seat inside a virtual X server: ready means activated by the compositor, whose
# frames pace the figures); then in a server environment on a private PostgreSQL server started here,
# where start-up connects and lists the databases and the bare side makes the same connect and list
# query.
# Usage: bash bench/dialog/run.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-40}
bash scripts/build.sh >/dev/null
unset DISPLAY WAYLAND_DISPLAY

# shellcheck source=scripts/display-servers.sh
. scripts/display-servers.sh
# Runs the command on weston inside a virtual X server, the compositor's window holding the keyboard.
on_weston() (
  make_private_work_folder
  start_x_server "$work"
  start_weston_with_seat "$work" varnel-bench
  WAYLAND_DISPLAY=varnel-bench QT_QPA_PLATFORM=wayland "$@"
)

echo "== offscreen"
QT_QPA_PLATFORM=offscreen build/bin/dialog-bench "$rounds" 2>/dev/null
if command -v xvfb-run >/dev/null; then
  echo "== virtual X server"
  env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/dialog-bench "$rounds" 2>/dev/null
fi
if command -v weston >/dev/null; then
  echo "== Wayland"
  on_weston build/bin/dialog-bench "$rounds" 2>/dev/null
fi

# shellcheck source=scripts/test-postgres.sh
. scripts/test-postgres.sh
trap stop_test_postgres EXIT
trap 'exit 130' INT TERM
start_test_postgres >/dev/null
export VARNEL_BENCH_DATABASE=bench
PGPASSWORD=$VARNEL_TEST_PG_PASSWORD psql -X -q -h "$VARNEL_TEST_PG_HOST" -p "$VARNEL_TEST_PG_PORT" \
  -U "$VARNEL_TEST_PG_USER" -d postgres -c "CREATE DATABASE $VARNEL_BENCH_DATABASE"
echo "== offscreen, server environment"
QT_QPA_PLATFORM=offscreen build/bin/dialog-bench "$rounds" server 2>/dev/null
if command -v xvfb-run >/dev/null; then
  echo "== virtual X server, server environment"
  env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/dialog-bench "$rounds" server 2>/dev/null
fi
if command -v weston >/dev/null; then
  echo "== Wayland, server environment"
  on_weston build/bin/dialog-bench "$rounds" server 2>/dev/null
fi
