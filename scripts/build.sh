#!/usr/bin/env bash
# Installs what is missing, then configures and builds everything into build/ (binaries in build/bin/).
# One configuration for the demo, the tests and the packages (warnings as errors, installed under /usr),
# so that running them in any order builds once. Arguments are handed to the configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr -DVARNEL_WARNINGS_AS_ERRORS=ON \
  "$@" >/dev/null
cmake --build build -j"$(nproc)"
