#!/usr/bin/env bash
# Times the login dialog from Show to ready for input against a bare Qt dialog of the same controls:
# offscreen, and on a virtual X server when xvfb-run is there (window creation then costs what it costs
# on a display).
# Usage: bash bench/dialog/run.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-40}
bash scripts/build.sh >/dev/null
unset DISPLAY WAYLAND_DISPLAY

echo "== offscreen"
QT_QPA_PLATFORM=offscreen build/bin/dialog-bench "$rounds" 2>/dev/null
if command -v xvfb-run >/dev/null; then
  echo "== virtual X server"
  env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/dialog-bench "$rounds" 2>/dev/null
fi
