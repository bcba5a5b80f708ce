#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds with warnings as errors, and runs the whole
# test suite: offscreen Qt, private ODBC sandboxes, a PostgreSQL server of its own (started here and
# stopped at the end whatever the tests do), the floors of the code, a host built against the
# installed package and the Debian packages (lintian, manual pages, a sign-on with what they install).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-format.sh
bash scripts/build.sh

# shellcheck source=scripts/test-postgres.sh
. scripts/test-postgres.sh
trap stop_test_postgres EXIT
trap 'exit 130' INT TERM
start_test_postgres

cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 300
