#!/usr/bin/env bash
# Renders the login dialog offscreen, as an operator sees it in the demo product environment, into
# docs/login-dialog.png (the form test that checks the pictures saves its grab when asked to).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
VARNEL_DIALOG_GRAB="$PWD/docs/login-dialog.png" QT_QPA_PLATFORM=offscreen \
  build/bin/dialog_tests --gtest_filter=FormTest.ThePicturesHaveTheirSizesAndTheBandIsHidden >/dev/null
echo "docs/login-dialog.png"
