#!/usr/bin/env bash
# A private PostgreSQL server for the tests and benchmarks: a fresh cluster in a temporary folder,
# listening on the loopback address only, with password (SCRAM) authentication over TLS only: a
# certificate authority made here signs the server's certificate (for 127.0.0.1 and localhost), and
# pg_hba.conf has hostssl lines alone, so a clear-text connect is refused. Source this file, then call
# start_test_postgres (exports VARNEL_TEST_PG_HOST, _PORT, _USER, _PASSWORD, _CA, the authority's
# certificate, _OTHER_CA, one of an authority that signed nothing, and _LOG, the server's log) and, at
# the end, stop_test_postgres. As root the server runs as the postgres system user of Debian's package.
# It holds what the tests need: the databases master (with schema dbo and the view dbo.sysdatabases over
# pg_database), Download and dl2. In front of it runs a connection pooler (PgBouncer, session pooling)
# on a port of its own (VARNEL_TEST_PGBOUNCER_PORT): any database, and the server's logins with their
# SCRAM secrets in its user list; a test that makes a login calls refresh_test_pgbouncer_users. The
# pooler takes TLS clients only and reaches the server over TLS, verifying its certificate.
# For fail-over tests, on demand: start_test_standby [sync] makes a streaming standby of the server (same
# certificate and rules, its own port: VARNEL_TEST_PG_STANDBY_PORT, data in VARNEL_PG_STANDBY_DIR;
# sync makes the server commit only once the standby has the change), stop_test_primary_now stops the
# server as a crash would, and promote_test_standby makes the standby take writes. stop_test_postgres
# stops the standby too.
# With Kerberos's programs installed, a realm of its own runs beside the server (scripts/test-kerberos.sh,
# stopped with it): a client holding a ticket of the realm signs on by it, GSSAPI-encrypted, as the
# login its principal names (pg_ident.conf map "varnel": NAME@VARNEL.TEST is NAME); the test login has a
# principal of the same name.

varnel_pg_bin() {
  local dir
  dir=$(find /usr/lib/postgresql -mindepth 2 -maxdepth 2 -type d -name bin 2>/dev/null | sort -V | tail -n 1)
  [ -n "$dir" ] && [ -x "$dir/initdb" ] || return 1
  echo "$dir"
}

# The test authority, the server's key and certificate, and a second authority that signed nothing (a
# client that trusts only it must refuse the server). Elliptic-curve keys: quick to make and to use. A
# year and more, as a site's: login-admin check finds a certificate with under 30 days left.
varnel_pg_make_certificates() {
  local dir=$1 ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
  (
    set -e
    umask 077
    cd "$dir"
    openssl req -x509 "${ec[@]}" -days 400 -subj "/CN=Varnel test authority" -keyout ca.key -out ca.crt
    openssl req -x509 "${ec[@]}" -days 400 -subj "/CN=Another authority" -keyout other-ca.key -out other-ca.crt
    openssl req "${ec[@]}" -subj "/CN=localhost" -keyout server.key -out server.csr
    printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n' >server.ext
    openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 400 -extfile server.ext \
      -out server.crt
    rm -f ca.key other-ca.key server.csr server.ext ca.srl
    chmod 644 ca.crt other-ca.crt server.crt
  ) >"$dir/certificates.log" 2>&1 || { cat "$dir/certificates.log" >&2; return 1; }
}

# A key and a certificate whose time has passed (a day in 2020), self-signed, in FOLDER (expired.key,
# expired.crt): for the check that must find a server's certificate expired.
make_expired_test_certificate() { # FOLDER
  (
    set -e
    umask 077
    cd "$1"
    mkdir -p expired-ca
    : >expired-ca/index.txt
    echo 01 >expired-ca/serial
    # shellcheck disable=SC2016 # $dir is the configuration's own variable
    printf '[ca]\ndefault_ca=d\n[d]\ndir=expired-ca\ndatabase=$dir/index.txt\nnew_certs_dir=$dir\nserial=$dir/serial\ndefault_md=sha256\npolicy=p\n[p]\ncommonName=supplied\n' \
      >expired-ca/ca.cnf
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost \
      -keyout expired.key -out expired.csr
    openssl ca -batch -config expired-ca/ca.cnf -selfsign -keyfile expired.key -in expired.csr \
      -startdate 20200101000000Z -enddate 20200102000000Z -out expired.crt
  ) >"$1/expired.log" 2>&1 || { cat "$1/expired.log" >&2; return 1; }
}

varnel_pg_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    (cd / && runuser -u postgres -- "$@")
  else
    "$@"
  fi
}

# Starts the server of a data folder on the loopback address with the test certificate, on a random
# port (another one when that is taken), and prints the port. A third argument adds server options.
varnel_pg_start_server() {
  local data=$1 log=$2 options="${VARNEL_PG_SERVER_OPTIONS:-} ${3:-}" port attempt
  for attempt in 1 2 3 4 5 6 7 8; do
    port=$((20000 + RANDOM % 30000))
    if varnel_pg_as_owner "$VARNEL_PG_BIN/pg_ctl" -D "$data" -l "$log" -w -t 60 \
        -o "-c listen_addresses=127.0.0.1 -p $port -k $VARNEL_PG_DIR -c ssl=on \
            -c ssl_cert_file=$VARNEL_PG_DIR/server.crt -c ssl_key_file=$VARNEL_PG_DIR/server.key $options" \
        start >/dev/null 2>&1; then
      echo "$port"
      return 0
    fi
  done
  echo "test-postgres: the server in $data did not start (attempt $attempt):" >&2
  cat "$log" >&2 || true
  return 1
}

# The test realm (scripts/test-kerberos.sh) beside the server, for the tests of trusted connections;
# without Kerberos's programs the server goes on with passwords alone and those tests are skipped.
varnel_pg_start_kerberos() {
  # shellcheck source=scripts/test-kerberos.sh
  . "$(dirname "${BASH_SOURCE[0]}")/test-kerberos.sh" || return 1
  start_test_kerberos >/dev/null || { echo "test-postgres: going on without the Kerberos realm" >&2; return 1; }
  echo "test-postgres: Kerberos realm $VARNEL_TEST_KRB_REALM (in $VARNEL_TEST_KRB_DIR)" >&2
}

start_test_postgres() {
  local bin user=varnel_test password port
  bin=$(varnel_pg_bin) || { echo "test-postgres: PostgreSQL server programs not found (package postgresql)" >&2; return 1; }
  VARNEL_PG_BIN=$bin
  VARNEL_PG_DIR=$(mktemp -d /tmp/varnel-pg.XXXXXX)
  password=$(head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n')
  (umask 077 && printf '%s\n' "$password" >"$VARNEL_PG_DIR/pwfile")
  [ "$(id -u)" -ne 0 ] || chown -R postgres: "$VARNEL_PG_DIR"

  if ! varnel_pg_as_owner "$bin/initdb" -D "$VARNEL_PG_DIR/data" -U "$user" --pwfile="$VARNEL_PG_DIR/pwfile" \
      --auth=scram-sha-256 -E UTF8 --locale=C >"$VARNEL_PG_DIR/initdb.log" 2>&1; then
    cat "$VARNEL_PG_DIR/initdb.log" >&2
    return 1
  fi
  rm -f "$VARNEL_PG_DIR/pwfile"
  varnel_pg_make_certificates "$VARNEL_PG_DIR" || return 1
  # TLS only over the network; the server's own socket folder is private to its owner. With the test
  # realm, a client that holds a Kerberos ticket comes in GSSAPI-encrypted and proves who it is with
  # the ticket: its principal, without the realm, names its login. A client without a ticket does not
  # ask for GSSAPI encryption and meets the password rules.
  local gss="" kerberos=""
  if varnel_pg_start_kerberos; then
    gss="hostgssenc all all 127.0.0.1/32 gss include_realm=1 krb_realm=$VARNEL_TEST_KRB_REALM map=varnel"
    printf 'varnel /^(.*)@%s$ \\1\n' "${VARNEL_TEST_KRB_REALM//./\\.}" >"$VARNEL_PG_DIR/data/pg_ident.conf"
    kerberos="-c krb_server_keyfile=$VARNEL_TEST_KRB_SERVICE_KEYTAB"
  fi
  cat >"$VARNEL_PG_DIR/data/pg_hba.conf" <<HBA
local   all all                scram-sha-256
$gss
hostssl all all 127.0.0.1/32   scram-sha-256
hostssl all all ::1/128        scram-sha-256
HBA
  [ "$(id -u)" -ne 0 ] || chown -R postgres: "$VARNEL_PG_DIR"

  VARNEL_PG_SERVER_OPTIONS=$kerberos
  port=$(varnel_pg_start_server "$VARNEL_PG_DIR/data" "$VARNEL_PG_DIR/server.log") || return 1

  export VARNEL_PG_DIR VARNEL_PG_BIN
  export VARNEL_TEST_PG_HOST=127.0.0.1 VARNEL_TEST_PG_PORT=$port VARNEL_TEST_PG_USER=$user
  export VARNEL_TEST_PG_PASSWORD=$password
  export VARNEL_TEST_PG_CA=$VARNEL_PG_DIR/ca.crt VARNEL_TEST_PG_OTHER_CA=$VARNEL_PG_DIR/other-ca.crt
  export VARNEL_TEST_PG_LOG=$VARNEL_PG_DIR/server.log
  # Every client of these scripts verifies the server as the product does.
  export PGSSLMODE=verify-full PGSSLROOTCERT=$VARNEL_TEST_PG_CA
  local psql=("$bin/psql" -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U "$user")
  PGPASSWORD=$password "${psql[@]}" -d postgres \
    -c 'CREATE DATABASE master' -c 'CREATE DATABASE "Download"' -c 'CREATE DATABASE dl2'
  PGPASSWORD=$password "${psql[@]}" -d master \
    -c 'CREATE SCHEMA dbo' \
    -c "CREATE VIEW dbo.sysdatabases AS SELECT datname::varchar(128) AS name FROM pg_database WHERE datallowconn AND NOT datistemplate AND datname <> 'postgres'" \
    -c 'GRANT USAGE ON SCHEMA dbo TO PUBLIC' -c 'GRANT SELECT ON dbo.sysdatabases TO PUBLIC'
  # The test login's principal, for the administrator's commands of a trusted environment.
  [ -z "${VARNEL_TEST_KRB_DIR:-}" ] || add_test_kerberos_principal "$user" >/dev/null || return 1
  echo "test-postgres: server on 127.0.0.1:$port (cluster in $VARNEL_PG_DIR)"
  # Only the on-demand load test needs the pooler; the others run without one.
  start_test_pgbouncer || echo "test-postgres: going on without the pooler" >&2
}

# The pooler in front of the test server, as a large site runs one: many clients on a few server
# connections. NOTE: session pooling, because in transaction pooling psqlODBC's parameter round trips
# were seen to reach different server connections under load ("unnamed prepared statement does not
# exist"); a sign-on's connection is short, so the server's connections go round all the same.
start_test_pgbouncer() {
  local pooler port="" attempt
  pooler=$(command -v pgbouncer || echo /usr/sbin/pgbouncer)
  [ -x "$pooler" ] || { echo "test-postgres: pgbouncer not found (package pgbouncer)" >&2; return 1; }
  write_test_pgbouncer_users
  for attempt in 1 2 3 4 5 6 7 8; do
    port=$((20000 + RANDOM % 30000))
    (umask 077 && cat >"$VARNEL_PG_DIR/pgbouncer.ini" <<INI
[databases]
* = host=127.0.0.1 port=$VARNEL_TEST_PG_PORT

[pgbouncer]
listen_addr = 127.0.0.1
listen_port = $port
unix_socket_dir =
auth_type = scram-sha-256
auth_file = $VARNEL_PG_DIR/userlist.txt
pool_mode = session
max_client_conn = 2000
default_pool_size = 20
max_db_connections = 60
ignore_startup_parameters = extra_float_digits
client_tls_sslmode = require
client_tls_cert_file = $VARNEL_PG_DIR/server.crt
client_tls_key_file = $VARNEL_PG_DIR/server.key
client_tls_ca_file = $VARNEL_PG_DIR/ca.crt
server_tls_sslmode = verify-full
server_tls_ca_file = $VARNEL_PG_DIR/ca.crt
logfile = $VARNEL_PG_DIR/pgbouncer.log
pidfile = $VARNEL_PG_DIR/pgbouncer.pid
INI
)
    [ "$(id -u)" -ne 0 ] || chown postgres: "$VARNEL_PG_DIR/pgbouncer.ini" "$VARNEL_PG_DIR/userlist.txt"
    if varnel_pg_as_owner "$pooler" -d "$VARNEL_PG_DIR/pgbouncer.ini" >/dev/null 2>&1; then
      for _ in $(seq 1 50); do
        if PGPASSWORD=$VARNEL_TEST_PG_PASSWORD "$VARNEL_PG_BIN/psql" -X -q -h 127.0.0.1 -p "$port" \
            -U "$VARNEL_TEST_PG_USER" -d postgres -c 'SELECT 1' >/dev/null 2>&1; then
          export VARNEL_TEST_PGBOUNCER_PORT=$port
          echo "test-postgres: pooler on 127.0.0.1:$port"
          return 0
        fi
        sleep 0.1
      done
      stop_test_pgbouncer
    fi
  done
  echo "test-postgres: the pooler did not start:" >&2
  cat "$VARNEL_PG_DIR/pgbouncer.log" >&2 || true
  return 1
}

# The pooler's user list: every login of the server with its SCRAM secret, so that the pooler checks a
# client's password and logs in to the server for it without a login of its own that may read the
# server's password secrets.
write_test_pgbouncer_users() {
  (umask 077 && PGPASSWORD=$VARNEL_TEST_PG_PASSWORD "$VARNEL_PG_BIN/psql" -X -q -A -t -h 127.0.0.1 \
    -p "$VARNEL_TEST_PG_PORT" -U "$VARNEL_TEST_PG_USER" -d postgres \
    -c "SELECT format('\"%s\" \"%s\"', rolname, rolpassword) FROM pg_authid WHERE rolcanlogin AND rolpassword IS NOT NULL" \
    >"$VARNEL_PG_DIR/userlist.txt.new")
  [ "$(id -u)" -ne 0 ] || chown postgres: "$VARNEL_PG_DIR/userlist.txt.new"
  mv "$VARNEL_PG_DIR/userlist.txt.new" "$VARNEL_PG_DIR/userlist.txt"
}

# After a test made logins: the pooler reads its user list again.
refresh_test_pgbouncer_users() {
  write_test_pgbouncer_users
  kill -HUP "$(cat "$VARNEL_PG_DIR/pgbouncer.pid")"
  sleep 0.5
}

stop_test_pgbouncer() {
  if [ -f "$VARNEL_PG_DIR/pgbouncer.pid" ]; then
    kill "$(cat "$VARNEL_PG_DIR/pgbouncer.pid")" 2>/dev/null || true
    for _ in $(seq 1 50); do
      [ -f "$VARNEL_PG_DIR/pgbouncer.pid" ] && kill -0 "$(cat "$VARNEL_PG_DIR/pgbouncer.pid")" 2>/dev/null || break
      sleep 0.1
    done
  fi
}

# One value from the server on a port, asked as the test login.
varnel_pg_query() {
  PGPASSWORD=$VARNEL_TEST_PG_PASSWORD "$VARNEL_PG_BIN/psql" -X -q -A -t -h 127.0.0.1 -p "$1" \
    -U "$VARNEL_TEST_PG_USER" -d postgres -c "$2"
}

# Waits up to a minute until a query on the server on a port answers true.
varnel_pg_wait_for() {
  for _ in $(seq 1 600); do
    [ "$(varnel_pg_query "$1" "$2" 2>/dev/null)" = t ] && return 0
    sleep 0.1
  done
  echo "test-postgres: waited in vain on port $1 for: $2" >&2
  return 1
}

# pg_ctl reload only signals: a new session sees the new load time once the server has read its files
# (pg_hba.conf included), so that the next connect already meets the new rules.
varnel_pg_reload_primary() {
  local before
  before=$(varnel_pg_query "$VARNEL_TEST_PG_PORT" 'SELECT pg_conf_load_time()') || return 1
  varnel_pg_as_owner "$VARNEL_PG_BIN/pg_ctl" -D "$VARNEL_PG_DIR/data" reload >/dev/null || return 1
  varnel_pg_wait_for "$VARNEL_TEST_PG_PORT" "SELECT pg_conf_load_time() > '$before'"
}

# A streaming standby of the test server, for the fail-over tests: a base backup taken over TLS as the
# test login, then started on a port of its own with the same certificate and pg_hba.conf. With sync,
# the server waits for the standby on every commit, so that nothing committed is lost in a fail-over.
# The password reaches pg_basebackup and the standby's WAL receiver in a password file, never on a
# command line; PGPASSWORD is kept from pg_basebackup, which would write it into primary_conninfo.
start_test_standby() {
  local mode=${1:-} standby pgpass conninfo rule port kind=asynchronous
  case $mode in
    "" | sync) ;;
    *) echo "test-postgres: start_test_standby [sync]" >&2; return 1 ;;
  esac
  if [ -z "${VARNEL_PG_DIR:-}" ] || [ ! -f "$VARNEL_PG_DIR/data/postmaster.pid" ]; then
    echo "test-postgres: no test server runs (start_test_postgres)" >&2
    return 1
  fi
  standby=$VARNEL_PG_DIR/standby
  [ ! -e "$standby" ] || { echo "test-postgres: there already is a standby in $standby" >&2; return 1; }

  rule="hostssl replication $VARNEL_TEST_PG_USER 127.0.0.1/32 scram-sha-256"
  grep -qxF "$rule" "$VARNEL_PG_DIR/data/pg_hba.conf" || printf '%s\n' "$rule" >>"$VARNEL_PG_DIR/data/pg_hba.conf"
  varnel_pg_reload_primary || return 1

  pgpass=$VARNEL_PG_DIR/pgpass
  (umask 077 && printf '127.0.0.1:*:*:%s:%s\n' "$VARNEL_TEST_PG_USER" "$VARNEL_TEST_PG_PASSWORD" >"$pgpass")
  [ "$(id -u)" -ne 0 ] || chown postgres: "$pgpass"
  conninfo="host=127.0.0.1 port=$VARNEL_TEST_PG_PORT user=$VARNEL_TEST_PG_USER passfile=$pgpass"
  conninfo+=" sslmode=verify-full sslrootcert=$VARNEL_TEST_PG_CA application_name=standby"
  # Flushing the copy to disk, file by file, took most of the time here (seconds on a busy machine): it
  # is skipped, and the standby's first recovery flushes with one syncfs, since the folder lives for one
  # run only and only a crash of the server, not of the machine, is played.
  if ! varnel_pg_as_owner env -u PGPASSWORD "$VARNEL_PG_BIN/pg_basebackup" -D "$standby" -R -X stream -c fast \
      -N -w -d "$conninfo" >"$VARNEL_PG_DIR/basebackup.log" 2>&1; then
    echo "test-postgres: the base backup failed:" >&2
    cat "$VARNEL_PG_DIR/basebackup.log" >&2
    return 1
  fi
  port=$(varnel_pg_start_server "$standby" "$VARNEL_PG_DIR/standby.log" "-c recovery_init_sync_method=syncfs") ||
    return 1
  export VARNEL_PG_STANDBY_DIR=$standby VARNEL_TEST_PG_STANDBY_PORT=$port
  varnel_pg_wait_for "$VARNEL_TEST_PG_PORT" \
    "SELECT EXISTS (SELECT FROM pg_stat_replication WHERE application_name = 'standby' AND state = 'streaming')" ||
    { cat "$VARNEL_PG_DIR/standby.log" >&2; return 1; }

  # After the backup, so that the standby, once promoted, does not wait for a standby of its own.
  if [ "$mode" = sync ]; then
    varnel_pg_query "$VARNEL_TEST_PG_PORT" "ALTER SYSTEM SET synchronous_standby_names = 'standby'" >/dev/null &&
      varnel_pg_query "$VARNEL_TEST_PG_PORT" 'ALTER SYSTEM SET synchronous_commit = on' >/dev/null &&
      varnel_pg_reload_primary || return 1
    varnel_pg_wait_for "$VARNEL_TEST_PG_PORT" \
      "SELECT EXISTS (SELECT FROM pg_stat_replication WHERE application_name = 'standby' AND sync_state = 'sync')" ||
      return 1
    kind=synchronous
  fi
  echo "test-postgres: $kind standby on 127.0.0.1:$port (data in $standby)"
}

# The server goes away as in a crash: no shutdown checkpoint, clients cut off.
stop_test_primary_now() {
  [ -n "${VARNEL_PG_DIR:-}" ] || { echo "test-postgres: no test server" >&2; return 1; }
  varnel_pg_as_owner "$VARNEL_PG_BIN/pg_ctl" -D "$VARNEL_PG_DIR/data" -m immediate -w stop >/dev/null
}

# The standby becomes a server of its own; returns once it takes writes.
promote_test_standby() {
  # Found by its folder, and its port in its postmaster.pid (fourth line), so that a shell other than
  # the one that started it can promote it too.
  local data=${VARNEL_PG_STANDBY_DIR:-${VARNEL_PG_DIR:-}/standby} port
  if [ ! -f "$data/postmaster.pid" ]; then
    echo "test-postgres: no standby runs (start_test_standby)" >&2
    return 1
  fi
  port=$(sed -n 4p "$data/postmaster.pid")
  varnel_pg_as_owner "$VARNEL_PG_BIN/pg_ctl" -D "$data" -w -t 60 promote >/dev/null || return 1
  varnel_pg_wait_for "$port" 'SELECT NOT pg_is_in_recovery()'
}

# Stops whatever still runs (the standby first: it hangs on the server) and removes the folder; a server
# already stopped, as by stop_test_primary_now, is passed over.
stop_test_postgres() {
  local data
  [ -n "${VARNEL_PG_DIR:-}" ] || return 0
  stop_test_pgbouncer
  for data in "$VARNEL_PG_DIR/standby" "$VARNEL_PG_DIR/data"; do
    if [ -f "$data/postmaster.pid" ]; then
      varnel_pg_as_owner "$VARNEL_PG_BIN/pg_ctl" -D "$data" -m fast -w stop >/dev/null 2>&1 || true
    fi
  done
  rm -rf "$VARNEL_PG_DIR"
  ! declare -F stop_test_kerberos >/dev/null || stop_test_kerberos
  unset VARNEL_PG_SERVER_OPTIONS VARNEL_PG_DIR VARNEL_TEST_PG_HOST VARNEL_TEST_PG_PORT VARNEL_TEST_PG_USER VARNEL_TEST_PG_PASSWORD \
    VARNEL_TEST_PGBOUNCER_PORT VARNEL_TEST_PG_CA VARNEL_TEST_PG_OTHER_CA VARNEL_TEST_PG_LOG PGSSLMODE PGSSLROOTCERT \
    VARNEL_PG_STANDBY_DIR VARNEL_TEST_PG_STANDBY_PORT
}
