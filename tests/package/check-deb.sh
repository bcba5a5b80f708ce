#!/usr/bin/env bash
# The Debian packages as an administrator gets them: made from the build tree by CPack, clean for
# lintian (no errors), their dependencies met on this machine, the manual pages readable, and, unpacked
# into a scratch root, the installed programs make an environment and sign an operator on.
# Usage: check-deb.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/packages" >/dev/null)
runtime=$(ls "$work"/packages/varnel-login_*.deb)
dev=$(ls "$work"/packages/varnel-login-dev_*.deb)

# lintian: errors fail the check; warnings are printed.
lintian --no-tag-display-limit "$runtime" "$dev" | tee "$work/lintian.txt" || true
if grep -q '^E: ' "$work/lintian.txt"; then
  echo "lintian reports errors" >&2
  exit 1
fi

# The dependencies are packages of the archive, met here (by a package of that name or one that
# provides it).
dpkg-query -W -f='${db:Status-Abbrev}|${Package},${Provides}\n' | awk -F'|' '$1 ~ /^ii/ { print $2 }' |
  tr ',' '\n' | sed 's/(.*//; s/ //g; s/:.*//' | sort -u >"$work/have"
for deb in "$runtime" "$dev"; do
  dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/(.*//; s/|.*//; s/ //g' | while read -r package; do
    [ -z "$package" ] && continue
    [[ "$package" == varnel-login* ]] && continue
    grep -qx "$package" "$work/have" ||
      { echo "$(basename "$deb") depends on $package, which is not installed" >&2; exit 1; }
  done
done

# Only the FHS's places, and every page readable.
root=$work/root
dpkg-deb -x "$runtime" "$root"
dpkg-deb -x "$dev" "$root"
outside=$(find "$root" -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] || { echo "files outside /usr: $outside" >&2; exit 1; }
for program in login-host login-admin login-dismiss; do
  page=$root/usr/share/man/man1/$program.1.gz
  MANWIDTH=80 man -l "$page" 2>"$work/man-errors" | grep -q "$program" ||
    { echo "no readable manual page for $program" >&2; exit 1; }
  if [ -s "$work/man-errors" ]; then cat "$work/man-errors" >&2; exit 1; fi
done

# The installed programs, with their libraries where the package put them.
libdir=$(dirname "$(find "$root/usr/lib" -name 'libvarnel-login.so.2' | head -n 1)")
export LD_LIBRARY_PATH=$libdir
for program in login-host login-admin login-dismiss; do
  "$root/usr/bin/$program" --version | grep -q "^$program (Varnel sign-on) " ||
    { echo "$program --version says otherwise" >&2; exit 1; }
done
"$root/usr/bin/login-admin" init "$work/env" >/dev/null
# shellcheck disable=SC1091
. "$work/env/env.sh"
echo PKG1 | "$root/usr/bin/login-admin" add-operator PKG
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
"$root/usr/bin/login-host" /NoLoginScreen=1 /UserName=PKG /Password=PKG1
if "$root/usr/bin/login-host" /NoLoginScreen=1 /UserName=PKG /Password=WRONG >/dev/null; then
  echo "signed on with a wrong password" >&2
  exit 1
fi
echo "debian packages: lintian clean of errors, pages readable, an operator signed on"
