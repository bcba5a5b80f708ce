#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ (the core instrumented for the fuzzer, with the
# address and undefined-behaviour sanitizers) and runs the connection-string target for a while.
# Usage: bash fuzz/run.sh [SECONDS]   (default 60). Findings land in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -g"
cmake -S . -B build-fuzz -DVARNEL_BUILD_FUZZ=ON -DVARNEL_BUILD_TESTS=OFF -DVARNEL_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
cmake --build build-fuzz --target fuzz-connection-strings -j"$(nproc)"

corpus=build-fuzz/corpus
mkdir -p "$corpus" build-fuzz/findings
cp -n fuzz/corpus/* "$corpus"/ 2>/dev/null || true
build-fuzz/bin/fuzz-connection-strings -max_total_time="$seconds" -max_len=4096 \
  -artifact_prefix=build-fuzz/findings/ "$corpus"
