#!/usr/bin/env bash
# The floors of the code, bottom up; a file includes only its own floor and those below it, and the
# Qt-free core (floors 0 to 4 but platform/ui) includes no Qt header. Prints every include that breaks
# this and exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

floor_of() {
  case "$1" in
    src/platform/ui/* | platform/ui/*) echo 1 ;;
    src/platform/* | platform/*) echo 0 ;;
    src/outside/* | outside/*) echo 2 ;;
    src/support/* | support/*) echo 3 ;;
    src/connection/* | connection/*) echo 4 ;;
    components/* | odbc-setup/*) echo 5 ;;
    src/dialog/* | dialog/*) echo 6 ;;
    src/control/* | control/*) echo 7 ;;
    apps/*) echo 8 ;;
    *) echo "" ;;
  esac
}

status=0
while IFS= read -r file; do
  own=$(floor_of "$file")
  [ -n "$own" ] || continue
  while IFS= read -r included; do
    target=$(floor_of "$included")
    if [ -n "$target" ] && [ "$target" -gt "$own" ]; then
      echo "$file (floor $own) includes $included (floor $target)"
      status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  if [ "$own" -le 4 ] && [ "$own" -ne 1 ] && grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "$file"; then
    echo "$file is in the Qt-free core but includes a Qt header"
    status=1
  fi
done < <(git ls-files --cached --others --exclude-standard 'src/*.h' 'src/*.cpp' 'components/*.h' 'components/*.cpp' 'odbc-setup/*.cpp' 'apps/*.cpp')

[ "$status" -eq 0 ] && echo "layers: every include points down"
exit "$status"
