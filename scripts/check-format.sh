#!/usr/bin/env bash
# Every C++ file of the project is formatted as .clang-format says (clang-format -i fixes it).
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files --cached --others --exclude-standard '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
echo "format: every C++ file is formatted"
