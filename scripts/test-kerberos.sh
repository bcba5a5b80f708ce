#!/usr/bin/env bash
# A private Kerberos realm for the tests of trusted connections: a KDC of MIT Kerberos (Debian's
# krb5-kdc; the database made with kadmin.local of krb5-admin-server) on the loopback address and a
# random port, its database, configuration and keytabs in a temporary folder. Source this file, then
# call start_test_kerberos (exports KRB5_CONFIG, the realm's client configuration, VARNEL_TEST_KRB_REALM,
# VARNEL_TEST_KRB_DIR and VARNEL_TEST_KRB_SERVICE_KEYTAB, the keys of the database servers' principals
# postgres/127.0.0.1 and postgres/localhost), add_test_kerberos_principal NAME (prints the path of a
# keytab with NAME's key, for kinit -k -t) and, at the end, stop_test_kerberos.
# KRB5_CONFIG is exported for every program started after: the realm's configuration names no other
# realm and looks nothing up in the DNS, so nothing leaves the machine. No ticket cache is made here;
# a test gets a ticket of its own with kinit into a cache of its own (KRB5CCNAME).

start_test_kerberos() {
  local dir realm=VARNEL.TEST port attempt kdc
  for program in krb5kdc kdb5_util kadmin.local kinit; do
    command -v "$program" >/dev/null 2>&1 || [ -x "/usr/sbin/$program" ] || {
      echo "test-kerberos: $program not found (packages krb5-kdc, krb5-admin-server, krb5-user)" >&2
      return 1
    }
  done
  kdc=$(command -v krb5kdc || echo /usr/sbin/krb5kdc)
  dir=$(mktemp -d /tmp/varnel-krb.XXXXXX)
  chmod 755 "$dir"
  for attempt in 1 2 3 4 5 6 7 8; do
    port=$((20000 + RANDOM % 30000))
    varnel_krb_write_configuration "$dir" "$realm" "$port"
    if ! [ -f "$dir/principal" ]; then
      # The master key lives in the stash file only: the realm lives for one run.
      KRB5_CONFIG=$dir/krb5.conf KRB5_KDC_PROFILE=$dir/kdc.conf \
        "$(command -v kdb5_util || echo /usr/sbin/kdb5_util)" create -s -r "$realm" \
        -P "$(head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n')" >"$dir/kdb5_util.log" 2>&1 ||
        { cat "$dir/kdb5_util.log" >&2; rm -rf "$dir"; return 1; }
    fi
    if KRB5_CONFIG=$dir/krb5.conf KRB5_KDC_PROFILE=$dir/kdc.conf "$kdc" -P "$dir/kdc.pid" \
        >"$dir/kdc.out" 2>&1; then
      # The KDC forks away once it listens; a port taken shows in its log.
      for _ in $(seq 1 50); do
        [ -s "$dir/kdc.pid" ] && break
        sleep 0.1
      done
      if [ -s "$dir/kdc.pid" ] && kill -0 "$(cat "$dir/kdc.pid")" 2>/dev/null &&
        ! grep -q "Address already in use" "$dir/kdc.log" 2>/dev/null; then
        break
      fi
      [ -s "$dir/kdc.pid" ] && kill "$(cat "$dir/kdc.pid")" 2>/dev/null
      rm -f "$dir/kdc.pid"
    fi
    port=""
  done
  if [ -z "$port" ]; then
    echo "test-kerberos: the KDC did not start:" >&2
    cat "$dir/kdc.out" "$dir/kdc.log" >&2 2>/dev/null
    rm -rf "$dir"
    return 1
  fi
  export KRB5_CONFIG=$dir/krb5.conf VARNEL_TEST_KRB_REALM=$realm VARNEL_TEST_KRB_DIR=$dir
  export VARNEL_TEST_KRB_SERVICE_KEYTAB=$dir/postgres.keytab
  varnel_krb_admin "addprinc -randkey postgres/127.0.0.1" "addprinc -randkey postgres/localhost" \
    "ktadd -k $VARNEL_TEST_KRB_SERVICE_KEYTAB postgres/127.0.0.1 postgres/localhost" || return 1
  # The database server reads its keys as its own user.
  [ "$(id -u)" -ne 0 ] || ! id postgres >/dev/null 2>&1 || chown postgres: "$VARNEL_TEST_KRB_SERVICE_KEYTAB"
  echo "test-kerberos: realm $realm, KDC on 127.0.0.1:$port (in $dir)"
}

varnel_krb_write_configuration() {
  local dir=$1 realm=$2 port=$3
  cat >"$dir/krb5.conf" <<CONF
[libdefaults]
    default_realm = $realm
    dns_lookup_kdc = false
    dns_lookup_realm = false
    dns_canonicalize_hostname = false
    rdns = false
    udp_preference_limit = 1

[realms]
    $realm = {
        kdc = 127.0.0.1:$port
    }

[domain_realm]
    127.0.0.1 = $realm
    localhost = $realm

[logging]
    kdc = FILE:$dir/kdc.log
CONF
  cat >"$dir/kdc.conf" <<CONF
[kdcdefaults]
    kdc_listen = 127.0.0.1:$port
    kdc_tcp_listen = 127.0.0.1:$port

[realms]
    $realm = {
        database_name = $dir/principal
        key_stash_file = $dir/stash
        acl_file = $dir/kadm5.acl
        max_life = 10h
        max_renewable_life = 1d
    }

[logging]
    kdc = FILE:$dir/kdc.log
CONF
  : >"$dir/kadm5.acl"
  chmod 644 "$dir/krb5.conf"
}

# Runs each argument as a query of kadmin.local (which takes one a call) on the realm's database.
varnel_krb_admin() {
  local query admin
  admin=$(command -v kadmin.local || echo /usr/sbin/kadmin.local)
  for query in "$@"; do
    KRB5_KDC_PROFILE=$VARNEL_TEST_KRB_DIR/kdc.conf "$admin" -q "$query" >>"$VARNEL_TEST_KRB_DIR/kadmin.log" 2>&1 ||
      { echo "test-kerberos: kadmin.local -q '$query' failed:" >&2; cat "$VARNEL_TEST_KRB_DIR/kadmin.log" >&2; return 1; }
  done
}

# A client principal of the realm (made when missing) and a keytab with its key, readable by all: the
# realm's secrets are test material.
add_test_kerberos_principal() {
  local name=$1 keytab
  [ -n "${VARNEL_TEST_KRB_DIR:-}" ] || { echo "test-kerberos: no realm (start_test_kerberos)" >&2; return 1; }
  keytab=$VARNEL_TEST_KRB_DIR/${name//[\/:@]/_}.keytab
  if [ ! -f "$keytab" ]; then
    # The key as it is (-norandkey), written aside and moved in: tests that ask at once for the same
    # principal get keytabs that all still hold its key.
    varnel_krb_admin "addprinc -randkey $name" "ktadd -norandkey -k $keytab.$$ $name" || return 1
    chmod 644 "$keytab.$$"
    mv "$keytab.$$" "$keytab"
  fi
  echo "$keytab"
}

stop_test_kerberos() {
  [ -n "${VARNEL_TEST_KRB_DIR:-}" ] || return 0
  if [ -s "$VARNEL_TEST_KRB_DIR/kdc.pid" ]; then
    kill "$(cat "$VARNEL_TEST_KRB_DIR/kdc.pid")" 2>/dev/null || true
  fi
  rm -rf "$VARNEL_TEST_KRB_DIR"
  unset KRB5_CONFIG VARNEL_TEST_KRB_REALM VARNEL_TEST_KRB_DIR VARNEL_TEST_KRB_SERVICE_KEYTAB
}
