#!/usr/bin/env bash
# The product's main job on a fresh machine: build, create the demo product environment in demo/,
# add the demo operator, and sign him on. With a display the login dialog appears (operator DEMO,
# password DEMO1); without one the sign-on runs from the command line and prints its result.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh

rm -rf demo
build/bin/login-admin init demo >/dev/null
# shellcheck disable=SC1091
. demo/env.sh
echo DEMO1 | build/bin/login-admin add-operator DEMO

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/bin/login-host
else
  exec build/bin/login-host /NoLoginScreen=1 /UserName=DEMO /Password=DEMO1
fi
