#!/usr/bin/env bash
# Cold start: from the start of login-host to its dialog ready for input (the process, its libraries,
# the application, the product's start-up and the first frame), against a bare Qt program that shows
# the same controls, each a new process each time; on X (a virtual X server) and on Wayland (weston with
# a seat inside one), in an environment over local files and in one on a private PostgreSQL server
# (started here), where start-up connects and lists the server's databases and the bare program makes
# the same connect and list query.
# Usage: bash bench/coldstart/run.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-20}
bash scripts/build.sh >/dev/null

work=$(mktemp -d)
# shellcheck source=scripts/test-postgres.sh
. scripts/test-postgres.sh
trap 'kill $(jobs -p) 2>/dev/null; stop_test_postgres; rm -rf "$work"' EXIT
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

start_test_postgres >/dev/null
PGPASSWORD=$VARNEL_TEST_PG_PASSWORD psql -X -q -h "$VARNEL_TEST_PG_HOST" -p "$VARNEL_TEST_PG_PORT" \
  -U "$VARNEL_TEST_PG_USER" -d postgres -c 'CREATE DATABASE bench'
printf '%s\n' "$VARNEL_TEST_PG_PASSWORD" | build/bin/login-admin init "$work/server" --server \
  "127.0.0.1:$VARNEL_TEST_PG_PORT" --database bench --user "$VARNEL_TEST_PG_USER" --ca-file "$VARNEL_TEST_PG_CA" \
  >/dev/null 2>&1
# shellcheck disable=SC1091
. "$work/server/env.sh"
printf '%s\nBENCH1\n' "$VARNEL_TEST_PG_PASSWORD" | build/bin/login-admin add-operator BENCH --user "$VARNEL_TEST_PG_USER"
# The bare program signs in as the environment's workstation login, as the form does.
stored=$(grep -m 1 '^DOWNLOADOS=' "$work/server/registry.ini" | grep -o 'User ID=[^;]*;Password=[^;]*')
user=${stored#User ID=}
user=${user%%;*}
export VARNEL_BARE_SERVER="DSN=SqlVarnel;UID=$user;PWD=${stored##*Password=};" VARNEL_BARE_DATABASE=bench
echo "== X, server environment"
WAYLAND_DISPLAY='' QT_QPA_PLATFORM=xcb python3 bench/coldstart/coldstart.py "$rounds" build/bin/login-host build/bin/bare-login
echo "== Wayland, server environment"
WAYLAND_DISPLAY=varnel-coldstart QT_QPA_PLATFORM=wayland \
  python3 bench/coldstart/coldstart.py "$rounds" build/bin/login-host build/bin/bare-login
