#!/usr/bin/env bash
# The shift start at a site on a database server (on demand; bench/server/run.sh does not run it): sign-ons
# arrive at a steady rate through the pooler (TLS), open loop, each a whole headless sign-on (login-host).
#  1. unless --rate is given, the capacity: sign-ons per second, closed loop, a few workstations at once
#     over a short window (--workstations, default 4; --window, default 10 s);
#  2. --count arrivals (default 300) at --rate per second or at --fraction of that capacity (default 0.9);
#     the wait of each, from its arrival to its outcome, and whether it was granted;
#  3. the journal (sign_ons), read as the schema's owner: every grant of the run must be in it.
# Prints the rate, the count, granted/refused/failed, journaled, p50/p90/p99/max of the wait, and whether
# the goal holds: at 0.9 of capacity a p99 under 0.5 s, every arrival granted and journaled.
# Usage: bash bench/server/shift-start.sh [--rate N | --fraction F] [--count N] [--workstations N] [--window S]
# (VARNEL_BENCH_NO_BUILD=1 uses the tree as built; see bench/server/site.sh)
set -euo pipefail
cd "$(dirname "$0")/../.."
driver=bench/server/shift_start.py
# Bad arguments, and --help, end here before a server starts (the driver answers 3 to --help).
python3 "$driver" --check-only "$@" || { status=$?; [ "$status" -eq 3 ] && exit 0; exit "$status"; }

# shellcheck source=bench/server/site.sh
. bench/server/site.sh
bench_build
bench_site_start
make_environment pooled "$VARNEL_TEST_PGBOUNCER_PORT" verify-full
refresh_test_pgbouncer_users # the pooler learns the environment's workstation login
# SHIFT signs on at the shift start; BENCH for the capacity, so that the journal's rows of SHIFT are the run's.
add_operators pooled SHIFT BENCH
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
in_env pooled python3 "$driver" --operator SHIFT --capacity-operator BENCH "$@"
