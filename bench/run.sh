#!/usr/bin/env bash
# Times the headless sign-on (login-host, a whole process) against the least it must do: a bare ODBC
# connect, one query and the password-hash check (signon-baseline), on the same SQLite product database.
# Usage: bash bench/run.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-30}
bash scripts/build.sh >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/bin/login-admin init "$work/env" >/dev/null
# shellcheck disable=SC1091
. "$work/env/env.sh"
echo BENCH1 | build/bin/login-admin add-operator BENCH
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

# mean wall time in milliseconds of RUNS runs of a command (after one warm-up run)
time_ms() {
  "$@" >/dev/null
  local start end
  start=$(date +%s%N)
  for ((i = 0; i < runs; i++)); do "$@" >/dev/null; done
  end=$(date +%s%N)
  echo $(( (end - start) / runs / 1000 ))e-3
}

signon=$(time_ms build/bin/login-host /NoLoginScreen=1 /UserName=BENCH /Password=BENCH1)
baseline=$(time_ms build/bin/signon-baseline BENCH BENCH1)
awk -v s="$signon" -v b="$baseline" -v n="$runs" 'BEGIN {
  printf "runs: %d\nheadless sign-on (login-host): %.1f ms\nconnect + query + hash check:   %.1f ms\nratio: %.3f (goal: at most 1.10)\n", n, s, b, s / b }'
