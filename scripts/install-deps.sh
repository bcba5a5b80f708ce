#!/usr/bin/env bash
# Installs every Debian 12 package the build, the demo and the tests need.
# Safe to run again: apt skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git dpkg-dev help2man lintian man-db
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev libxcb1-dev
  unixodbc unixodbc-dev odbcinst libsqliteodbc odbc-postgresql tdsodbc
  libspdlog-dev libsodium-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  sqlite3 postgresql pgbouncer openssl libssl-dev libpq-dev libcrypt-dev
  clang clang-format libclang-rt-14-dev
  fonts-wine fonts-liberation2 fonts-urw-base35 xvfb xauth weston qt6-wayland
  at-spi2-core python3-pyatspi dbus-bin dbus-daemon xdotool
  krb5-kdc krb5-admin-server krb5-user libkrb5-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
