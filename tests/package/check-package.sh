#!/usr/bin/env bash
# A host program built against the installed package, once with CMake (find_package(VarnelLogin 2.0))
# and once with pkg-config, signs on from the command line in a product environment of its own.
# Usage: check-package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The installed programs and libraries are relinked without the build tree's runpath first.
cmake --build "$build" --target preinstall >/dev/null
cmake --install "$build" --prefix "$work/prefix" >/dev/null
libdir=$(find "$work/prefix" -name 'libvarnel-login.so' -printf '%h\n' | head -n 1)
# A host links the way the package was built (the sanitizer build wants its runtime in the host too).
flags=$(sed -n 's/^CMAKE_CXX_FLAGS:STRING=//p' "$build/CMakeCache.txt")

cmake -S "$here" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_BUILD_RPATH="$libdir" \
  "-DCMAKE_CXX_FLAGS=$flags" >/dev/null
cmake --build "$work/cmake-build" >/dev/null

export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046,SC2086
g++ -std=c++20 $flags -o "$work/pkg-config-host" "$here/host.cpp" $(pkg-config --cflags --libs varnel-login) \
  -Wl,-rpath,"$libdir"

# A private prefix: its library folder named for the installed programs.
export LD_LIBRARY_PATH="$libdir"
"$work/prefix/bin/login-admin" init "$work/env" >/dev/null
# shellcheck disable=SC1091
. "$work/env/env.sh"
echo HOST1 | "$work/prefix/bin/login-admin" add-operator HOST
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

for host in "$work/cmake-build/host" "$work/pkg-config-host"; do
  output=$("$host" /NoLoginScreen=1 /UserName=HOST /Password=HOST1)
  echo "$output"
  grep -q '^Session: context [0-9]' <<<"$output" || { echo "no session from $host" >&2; exit 1; }
  if "$host" /NoLoginScreen=1 /UserName=HOST /Password=WRONG >/dev/null; then
    echo "$host signed on with a wrong password" >&2
    exit 1
  fi
done
echo "package: both hosts signed on"
