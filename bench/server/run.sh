#!/usr/bin/env bash
# A site on a database server, with the TLS the test script's PostgreSQL and pooler take:
#  1. through the pooler, sign-ons per second, CLIENTS workstations at once each signing on RUNS times:
#     login-host (a whole headless sign-on) against the least it must do, server-signon-baseline (a
#     connect with the workstation login and one call of the server's sign-on function);
#  2. straight to the server, one at a time (mean of RUNS runs), the same two with TLS, and both again
#     over a connection in clear text (allowed for this measurement alone): what TLS costs;
#  3. the time of the three refusals, unknown name, wrong password and throttled operator, which must
#     not tell them apart (mean of RUNS runs each, one at a time).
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
# An environment named env-MODE reaches the bench database at a port: the pooler's or the server's.
make_environment() {
  local name=$1 port=$2 mode=$3
  printf '%s\n' "$VARNEL_TEST_PG_PASSWORD" | build/bin/login-admin init "$work/$name" --server "127.0.0.1:$port" \
    --database bench --user "$VARNEL_TEST_PG_USER" --ca-file "$VARNEL_TEST_PG_CA" --ssl-mode "$mode" \
    >/dev/null 2>&1
}
make_environment pooled "$VARNEL_TEST_PGBOUNCER_PORT" verify-full
make_environment straight "$VARNEL_TEST_PG_PORT" verify-full
# The server takes clear text from here on, for the comparison alone.
printf 'hostnossl all all 127.0.0.1/32 scram-sha-256\n' >>"$VARNEL_PG_DIR/data/pg_hba.conf"
psql_admin -d postgres -c 'SELECT pg_reload_conf()' >/dev/null
make_environment clear "$VARNEL_TEST_PG_PORT" disable
refresh_test_pgbouncer_users # the pooler learns the environments' workstation logins
in_env() { (. "$work/$1/env.sh" && shift && "$@"); }
for operator in BENCH WRONGPW LOCKED; do
  printf '%s\n%s1\n' "$VARNEL_TEST_PG_PASSWORD" "$operator" |
    in_env pooled build/bin/login-admin add-operator "$operator" --user "$VARNEL_TEST_PG_USER" >/dev/null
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

host=$(per_second in_env pooled build/bin/login-host /NoLoginScreen=1 /UserName=BENCH /Password=BENCH1)
baseline=$(per_second in_env pooled build/bin/server-signon-baseline BENCH BENCH1)

signon=(build/bin/login-host /NoLoginScreen=1 /UserName=BENCH /Password=BENCH1)
tls_host=$(mean_ms 0 in_env straight "${signon[@]}")
tls_baseline=$(mean_ms 0 in_env straight build/bin/server-signon-baseline BENCH BENCH1)
clear_host=$(mean_ms 0 in_env clear "${signon[@]}")
clear_baseline=$(mean_ms 0 in_env clear build/bin/server-signon-baseline BENCH BENCH1)

# Wrong passwords are timed with the lockout out of reach; the locked operator is locked first.
psql_admin -d bench -c 'UPDATE sign_on_settings SET max_failures = 1000000'
refusal=(in_env pooled build/bin/login-host /NoLoginScreen=1 /Password=NOT-IT)
unknown=$(mean_ms 2 "${refusal[@]}" /UserName=NOBODY)
wrong=$(mean_ms 2 "${refusal[@]}" /UserName=WRONGPW)
psql_admin -d bench -c 'UPDATE sign_on_settings SET max_failures = 5'
for _ in 1 2 3 4 5; do in_env pooled build/bin/login-host /NoLoginScreen=1 /UserName=LOCKED /Password=NOT-IT >/dev/null || true; done
locked=$(mean_ms 2 in_env pooled build/bin/login-host /NoLoginScreen=1 /UserName=LOCKED /Password=LOCKED1)

awk -v h="$host" -v b="$baseline" -v r="$runs" -v c="$clients" -v u="$unknown" -v w="$wrong" -v l="$locked" \
  -v th="$tls_host" -v tb="$tls_baseline" -v ch="$clear_host" -v cb="$clear_baseline" 'BEGIN {
  printf "through the pooler (TLS), %d workstations at once, %d sign-ons each:\n", c, r
  printf "  headless sign-on (login-host):             %7.1f sign-ons/s\n", h
  printf "  connect + sign-on function (baseline):     %7.1f sign-ons/s\n", b
  printf "  ratio: %.3f\n", h / b
  printf "straight to the server, one at a time (mean of %d):\n", r
  printf "                     TLS (verify-full)   clear text   TLS costs\n"
  printf "  login-host         %9.1f ms   %9.1f ms   %+7.1f ms\n", th, ch, th - ch
  printf "  baseline           %9.1f ms   %9.1f ms   %+7.1f ms\n", tb, cb, tb - cb
  printf "  login-host / baseline with TLS: %.3f\n", th / tb
  printf "refusals through the pooler, one at a time (mean of %d):\n", r
  printf "  unknown name:      %7.1f ms\n  wrong password:    %7.1f ms\n  throttled operator: %6.1f ms\n", u, w, l }'
