#!/usr/bin/env bash
# Installs what is missing, then configures and builds everything into build/ (binaries in build/bin/).
# Arguments are handed to the configure step (for example -DVARNEL_WARNINGS_AS_ERRORS=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build build -j"$(nproc)"
