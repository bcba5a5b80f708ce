#!/usr/bin/env bash
# Times the connect against a bare SQLDriverConnect (SQLite, and PostgreSQL on a private server started
# here), and the database list of 10,000 names against a bare combo box; prints the ratios and goals.
# Usage: bash bench/datasource/run.sh [extra Google Benchmark options]
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/build.sh >/dev/null

# shellcheck source=scripts/test-postgres.sh
. scripts/test-postgres.sh
trap stop_test_postgres EXIT
trap 'exit 130' INT TERM
start_test_postgres >/dev/null

unset DISPLAY WAYLAND_DISPLAY
options=(--benchmark_repetitions=7 --benchmark_report_aggregates_only=true --benchmark_color=false)
build/bin/datasource-bench sqlite trace "${options[@]}" "$@"
build/bin/datasource-bench sqlite notrace --benchmark_filter=connect/ "${options[@]}" "$@"
build/bin/datasource-bench postgres trace "${options[@]}" "$@"
