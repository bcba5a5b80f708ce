#!/usr/bin/env bash
# A site on a database server, through the pooler the test script starts beside its PostgreSQL:
#  1. sign-ons per second, CLIENTS workstations at once each signing on RUNS times: login-host (a whole
#     headless sign-on) against the least it must do, server-signon-baseline (a connect with the
#     workstation login and one call of the server's sign-on function);
#  2. the time of the three refusals, unknown name, wrong password and locked operator, which must not
#     tell them apart (mean of RUNS runs each, one at a time).
# Usage: bash bench/server/run.sh [RUNS [CLIENTS]]   (defaults 10 and 20)
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-10}
clients=${2:-20}
bash scripts/build.sh >/dev/null

# shellcheck source=scripts/test-postgres.sh
. scripts/test-postgres.sh
work=$(mktemp -d)
trap 'stop_test_postgres; rm -rf "$work"' EXIT
start_test_postgres >/dev/null
psql_admin() {
  PGPASSWORD=$VARNEL_TEST_PG_PASSWORD psql -X -q -v ON_ERROR_STOP=1 -h "$VARNEL_TEST_PG_HOST" \
    -p "$VARNEL_TEST_PG_PORT" -U "$VARNEL_TEST_PG_USER" "$@"
}
psql_admin -d postgres -c 'CREATE DATABASE bench'
printf '%s\n' "$VARNEL_TEST_PG_PASSWORD" | build/bin/login-admin init "$work/env" \
  --server "127.0.0.1:$VARNEL_TEST_PGBOUNCER_PORT" --database bench --user "$VARNEL_TEST_PG_USER" >/dev/null
refresh_test_pgbouncer_users # the pooler learns the environment's workstation login
# shellcheck disable=SC1091
. "$work/env/env.sh"
for operator in BENCH WRONGPW LOCKED; do
  printf '%s\n%s1\n' "$VARNEL_TEST_PG_PASSWORD" "$operator" |
    build/bin/login-admin add-operator "$operator" --user "$VARNEL_TEST_PG_USER" >/dev/null
done
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

# sign-ons per second of a command, CLIENTS loops of RUNS runs at once; every run must succeed
per_second() {
  local start end c
  start=$(date +%s%N)
  for ((c = 0; c < clients; c++)); do
    (for ((i = 0; i < runs; i++)); do "$@" >/dev/null 2>&1 || echo failed; done) >"$work/out$c" &
  done
  wait
  end=$(date +%s%N)
  if cat "$work"/out* | grep -q failed; then
    echo "bench: some runs of $1 failed" >&2
    exit 1
  fi
  awk -v n=$((clients * runs)) -v ns=$((end - start)) 'BEGIN { printf "%.1f", n / (ns / 1e9) }'
}

# mean wall time in milliseconds of RUNS runs of a command that must end with the given status
mean_ms() {
  local status=$1 start end
  shift
  start=$(date +%s%N)
  for ((i = 0; i < runs; i++)); do
    "$@" >/dev/null 2>&1 && got=0 || got=$?
    [ "$got" -eq "$status" ] || { echo "bench: $* ended with $got, not $status" >&2; exit 1; }
  done
  end=$(date +%s%N)
  awk -v ns=$((end - start)) -v n="$runs" 'BEGIN { printf "%.1f", ns / n / 1e6 }'
}

host=$(per_second build/bin/login-host /NoLoginScreen=1 /UserName=BENCH /Password=BENCH1)
baseline=$(per_second build/bin/server-signon-baseline BENCH BENCH1)

# Wrong passwords are timed with the lockout out of reach; the locked operator is locked first.
psql_admin -d bench -c 'UPDATE sign_on_settings SET max_failures = 1000000'
refusal=(build/bin/login-host /NoLoginScreen=1 /Password=NOT-IT)
unknown=$(mean_ms 2 "${refusal[@]}" /UserName=NOBODY)
wrong=$(mean_ms 2 "${refusal[@]}" /UserName=WRONGPW)
psql_admin -d bench -c 'UPDATE sign_on_settings SET max_failures = 5'
for _ in 1 2 3 4 5; do build/bin/login-host /NoLoginScreen=1 /UserName=LOCKED /Password=NOT-IT >/dev/null || true; done
locked=$(mean_ms 2 build/bin/login-host /NoLoginScreen=1 /UserName=LOCKED /Password=LOCKED1)

awk -v h="$host" -v b="$baseline" -v r="$runs" -v c="$clients" -v u="$unknown" -v w="$wrong" -v l="$locked" 'BEGIN {
  printf "through the pooler, %d workstations at once, %d sign-ons each:\n", c, r
  printf "  headless sign-on (login-host):             %7.1f sign-ons/s\n", h
  printf "  connect + sign-on function (baseline):     %7.1f sign-ons/s\n", b
  printf "  ratio: %.3f\n", h / b
  printf "refusals, one at a time (mean of %d):\n", r
  printf "  unknown name:     %7.1f ms\n  wrong password:   %7.1f ms\n  locked operator:  %7.1f ms\n", u, w, l }'
