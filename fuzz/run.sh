#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ (the tree instrumented for the fuzzer, with the
# address and undefined-behaviour sanitizers) and runs each of them in turn for a while. The targets that
# write files keep them on a RAM-backed folder (/dev/shm).
# Usage: bash fuzz/run.sh [SECONDS [TARGET...]]   (default 60 seconds a target, every target).
# Findings land in build-fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz-connection-strings fuzz-command-line fuzz-ini-text fuzz-odbc-ini-writer fuzz-language-files
    fuzz-reg-file fuzz-reg-import fuzz-stored-strings)
fi
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -g"
cmake -S . -B build-fuzz -DVARNEL_BUILD_FUZZ=ON -DVARNEL_BUILD_TESTS=OFF -DVARNEL_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" \
  "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined" \
  "-DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
cmake --build build-fuzz --target "${targets[@]}" -j"$(nproc)"

export QT_QPA_PLATFORM=offscreen
status=0
for target in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$target
  findings=build-fuzz/findings/$target
  mkdir -p "$corpus" "$findings"
  if [ -d "fuzz/corpus/$target" ]; then
    cp -n "fuzz/corpus/$target"/* "$corpus"/ 2>/dev/null || true
  fi
  echo "== $target: $seconds s"
  if ! build-fuzz/bin/"$target" -max_total_time="$seconds" -max_len=4096 -detect_leaks=0 \
    -artifact_prefix="$findings/" "$corpus"; then
    echo "== $target: FINDING in $findings" >&2
    status=1
  fi
done
rm -rf "/dev/shm/varnel-fuzz-"* 2>/dev/null || true
exit $status
