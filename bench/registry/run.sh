#!/usr/bin/env bash
# Times login-admin import-reg (a whole process) over .reg files of growing size, each into a fresh
# environment, and prints milliseconds per thousand values: a flat column means time linear in the values.
# Usage: bash bench/registry/run.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-3}
bash scripts/build.sh >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A REGEDIT4 file of COUNT values, 100 to a key, texts and dwords in turn.
make_file() {
  awk -v count="$1" 'BEGIN {
    printf "REGEDIT4\r\n\r\n"
    for (i = 0; i < count; i++) {
      if (i % 100 == 0) printf "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrane\\Load\\K%d]\r\n", i / 100
      if (i % 2) printf "\"V%d\"=dword:%08x\r\n", i, i
      else printf "\"V%d\"=\"text of value %d\"\r\n", i, i
    }
  }' > "$2"
}

printf '%8s %10s %14s\n' values ms ms/1000values
for count in 5000 10000 20000 40000; do
  make_file "$count" "$work/load.reg"
  best=
  for ((r = 0; r < runs; r++)); do
    rm -rf "$work/env"
    build/bin/login-admin init "$work/env" >/dev/null
    start=$(date +%s%N)
    (. "$work/env/env.sh" && build/bin/login-admin import-reg "$work/load.reg" >/dev/null)
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  awk -v n="$count" -v ms="$best" 'BEGIN { printf "%8d %10d %14.1f\n", n, ms, ms * 1000 / n }'
done
