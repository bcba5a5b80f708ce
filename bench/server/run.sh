#!/usr/bin/env bash
# A site on a database server, with the TLS the test script's PostgreSQL and pooler take:
#  1. through the pooler, sign-ons per second, CLIENTS workstations at once each signing on RUNS times:
#     login-host (a whole headless sign-on) against the least it must do, server-signon-baseline (a
#     connect with the workstation login and one call of the server's sign-on function);
#  2. straight to the server, one at a time (mean of RUNS runs, the two interleaved), the same two with
#     TLS, and both again over a connection in clear text (allowed for this measurement alone): what TLS
#     costs, and login-host against the baseline with TLS (goal: within 1.05);
#  3. the time of the three refusals, unknown name, wrong password and throttled operator, which must
#     not tell them apart (RUNS rounds, each round the three in turn, starting with another each time;
#     mean and median of each, and the largest ratio of two: goal within 1.05).
# Usage: bash bench/server/run.sh [RUNS [CLIENTS]]   (defaults 10 and 20)
# The shift start (arrivals at a steady rate, the wait of each) is bench/server/shift-start.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-10}
clients=${2:-20}
# shellcheck source=bench/server/site.sh
. bench/server/site.sh
bench_build
bench_site_start
make_environment pooled "$VARNEL_TEST_PGBOUNCER_PORT" verify-full
make_environment straight "$VARNEL_TEST_PG_PORT" verify-full
# The server takes clear text from here on, for the comparison alone.
printf 'hostnossl all all 127.0.0.1/32 scram-sha-256\n' >>"$VARNEL_PG_DIR/data/pg_hba.conf"
psql_admin -d postgres -c 'SELECT pg_reload_conf()' >/dev/null
make_environment clear "$VARNEL_TEST_PG_PORT" disable
refresh_test_pgbouncer_users # the pooler learns the environments' workstation logins
add_operators pooled BENCH WRONGPW LOCKED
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

host=$(per_second in_env pooled build/bin/login-host /NoLoginScreen=1 /UserName=BENCH /Password=BENCH1)
baseline=$(per_second in_env pooled build/bin/server-signon-baseline BENCH BENCH1)

signon=(build/bin/login-host /NoLoginScreen=1 /UserName=BENCH /Password=BENCH1)
# Milliseconds of one run of a command that must end with the given status.
once_ms() {
  local status=$1 start end got
  shift
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 && got=0 || got=$?
  end=$(date +%s%N)
  [ "$got" -eq "$status" ] || { echo "bench: $* ended with $got, not $status" >&2; exit 1; }
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e6 }'
}
# RUNS rounds of the commands named by the functions given, each round in another order; one line of
# milliseconds a run, "NAME MS", in $work/NAME... files.
interleaved() {
  local round k n=$# names=("$@")
  for ((round = 0; round < runs; round++)); do
    for ((k = 0; k < n; k++)); do
      local name=${names[$(((round + k) % n))]}
      "$name" >>"$work/times-$name"
    done
  done
}
mean_of() { awk '{ s += $1 } END { printf "%.1f", s / NR }' "$work/times-$1"; }
median_of() { sort -n "$work/times-$1" | awk '{ a[NR] = $1 } END { printf "%.1f", (a[int((NR + 1) / 2)] + a[int(NR / 2) + 1]) / 2 }'; }

tls_host_run() { once_ms 0 in_env straight "${signon[@]}"; echo; }
tls_baseline_run() { once_ms 0 in_env straight build/bin/server-signon-baseline BENCH BENCH1; echo; }
clear_host_run() { once_ms 0 in_env clear "${signon[@]}"; echo; }
clear_baseline_run() { once_ms 0 in_env clear build/bin/server-signon-baseline BENCH BENCH1; echo; }
interleaved tls_host_run tls_baseline_run
interleaved clear_host_run clear_baseline_run
tls_host=$(mean_of tls_host_run)
tls_baseline=$(mean_of tls_baseline_run)
clear_host=$(mean_of clear_host_run)
clear_baseline=$(mean_of clear_baseline_run)

# The three refusals in turn. LOCKED is throttled first; the wrong password's and the unknown name's
# failures are cleared after each of their runs (not timed), so that they stay what they are.
psql_admin -d bench -c 'UPDATE sign_on_settings SET max_failures = 5' >/dev/null
for _ in 1 2 3 4 5; do in_env pooled build/bin/login-host /NoLoginScreen=1 /UserName=LOCKED /Password=NOT-IT >/dev/null || true; done
forget() { psql_admin -d bench -c "DELETE FROM sign_on_failures WHERE operator_name = '$1'" >/dev/null; }
refusal=(in_env pooled build/bin/login-host /NoLoginScreen=1)
unknown_run() { once_ms 2 "${refusal[@]}" /UserName=NOBODY /Password=NOT-IT; echo; forget NOBODY; }
wrong_run() { once_ms 2 "${refusal[@]}" /UserName=WRONGPW /Password=NOT-IT; echo; forget WRONGPW; }
locked_run() { once_ms 2 "${refusal[@]}" /UserName=LOCKED /Password=LOCKED1; echo; }
interleaved unknown_run wrong_run locked_run

awk -v h="$host" -v b="$baseline" -v r="$runs" -v c="$clients" \
  -v th="$tls_host" -v tb="$tls_baseline" -v ch="$clear_host" -v cb="$clear_baseline" \
  -v u="$(mean_of unknown_run)" -v w="$(mean_of wrong_run)" -v l="$(mean_of locked_run)" \
  -v um="$(median_of unknown_run)" -v wm="$(median_of wrong_run)" -v lm="$(median_of locked_run)" 'BEGIN {
  printf "through the pooler (TLS), %d workstations at once, %d sign-ons each:\n", c, r
  printf "  headless sign-on (login-host):             %7.1f sign-ons/s\n", h
  printf "  connect + sign-on function (baseline):     %7.1f sign-ons/s\n", b
  printf "  ratio: %.3f\n", h / b
  printf "straight to the server, one at a time (mean of %d, interleaved):\n", r
  printf "                     TLS (verify-full)   clear text   TLS costs\n"
  printf "  login-host         %9.1f ms   %9.1f ms   %+7.1f ms\n", th, ch, th - ch
  printf "  baseline           %9.1f ms   %9.1f ms   %+7.1f ms\n", tb, cb, tb - cb
  printf "  login-host / baseline with TLS: %.3f\n", th / tb
  printf "refusals through the pooler, %d rounds of the three in turn (mean, median):\n", r
  printf "  unknown name:       %7.1f ms %7.1f ms\n  wrong password:     %7.1f ms %7.1f ms\n", u, um, w, wm
  printf "  throttled operator: %7.1f ms %7.1f ms\n", l, lm
  hi = u; if (w > hi) hi = w; if (l > hi) hi = l
  lo = u; if (w < lo) lo = w; if (l < lo) lo = l
  himed = um; if (wm > himed) himed = wm; if (lm > himed) himed = lm
  lomed = um; if (wm < lomed) lomed = wm; if (lm < lomed) lomed = lm
  printf "  largest ratio of two: %.3f (means), %.3f (medians)\n", hi / lo, himed / lomed }'
