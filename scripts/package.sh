#!/usr/bin/env bash
# Builds the Debian packages from the tree (the same build as the demo and the tests) and puts them in
# the project's folder: varnel-login_VERSION_ARCH.deb (the programs, libraries, languages and manual
# pages) and varnel-login-dev_VERSION_ARCH.deb (headers, CMake package, pkg-config file).
# Then: apt install ./varnel-login_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
rm -f varnel-login_*.deb varnel-login-dev_*.deb
(cd build && cpack -G DEB -B "$PWD/../build/packages" >/dev/null)
cp build/packages/varnel-login_*.deb build/packages/varnel-login-dev_*.deb .
ls -1 varnel-login_*.deb varnel-login-dev_*.deb
