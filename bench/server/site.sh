#!/usr/bin/env bash
# A site on the test server, for the benchmarks of this folder (source it; bash, set -euo pipefail):
# the test script's PostgreSQL and pooler with their TLS, a database "bench", and product environments
# on it. The caller is at the top of the tree.
#   bench_build                       builds the tree (scripts/build.sh), unless VARNEL_BENCH_NO_BUILD=1
#                                     says it is built already (another build may be running on it)
#   bench_site_start                  starts the server and the pooler, makes $work (removed, and the
#                                     servers stopped, on exit) and the database bench
#   psql_admin ARGS...                psql straight to the server as the schema's owner
#   make_environment NAME PORT MODE   an environment $work/NAME on the bench database at a port (the
#                                     pooler's or the server's) with an SSL mode
#   in_env NAME COMMAND...            a command with environment NAME sourced
#   add_operators ENV NAME...         operators NAME with the password NAME1, made through ENV

bench_build() {
  [ "${VARNEL_BENCH_NO_BUILD:-}" = 1 ] || bash scripts/build.sh >/dev/null
}

bench_site_start() {
  # shellcheck source=scripts/test-postgres.sh
  . scripts/test-postgres.sh
  work=$(mktemp -d)
  trap 'stop_test_postgres; rm -rf "$work"' EXIT
  start_test_postgres >/dev/null
  [ -n "${VARNEL_TEST_PGBOUNCER_PORT:-}" ] || { echo "bench: the pooler did not start" >&2; exit 1; }
  psql_admin -d postgres -c 'CREATE DATABASE bench'
}

psql_admin() {
  PGPASSWORD=$VARNEL_TEST_PG_PASSWORD psql -X -q -v ON_ERROR_STOP=1 -h "$VARNEL_TEST_PG_HOST" \
    -p "$VARNEL_TEST_PG_PORT" -U "$VARNEL_TEST_PG_USER" "$@"
}

make_environment() {
  local name=$1 port=$2 mode=$3
  printf '%s\n' "$VARNEL_TEST_PG_PASSWORD" | build/bin/login-admin init "$work/$name" --server "127.0.0.1:$port" \
    --database bench --user "$VARNEL_TEST_PG_USER" --ca-file "$VARNEL_TEST_PG_CA" --ssl-mode "$mode" \
    >/dev/null 2>&1
}

# shellcheck disable=SC1090 # an environment made here
in_env() { (. "$work/$1/env.sh" && shift && "$@"); }

add_operators() {
  local environment=$1 operator
  shift
  for operator in "$@"; do
    printf '%s\n%s1\n' "$VARNEL_TEST_PG_PASSWORD" "$operator" |
      in_env "$environment" build/bin/login-admin add-operator "$operator" --user "$VARNEL_TEST_PG_USER" >/dev/null
  done
}
