#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite (offscreen Qt, private ODBC sandboxes,
# and a PostgreSQL server of its own, started here and stopped at the end whatever the tests do).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh

# shellcheck source=scripts/test-postgres.sh
. scripts/test-postgres.sh
trap stop_test_postgres EXIT
trap 'exit 130' INT TERM
start_test_postgres

cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 300
