#!/usr/bin/env bash
# Renders the login dialog offscreen, as an operator sees it in a new product environment, into docs/:
# login-dialog.png (English), login-dialog@2x.png (device pixel ratio 2), login-dialog-de.png (German,
# LanguageId 7) and login-dialog-fr.png (French, LanguageId 12). The form test that checks every caption
# fits its control saves its grab when asked to.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null

grab() { # FILE SCALE [LANGUAGE]
  env QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR="$2" VARNEL_FORM_GRAB="$PWD/docs/$1" \
    ${3:+VARNEL_FORM_LANGUAGE=$3} \
    build/bin/dialog_tests --gtest_filter=FormScaleTest.EveryCaptionFitsItsControl >/dev/null
  echo "docs/$1"
}

grab login-dialog.png 1
grab login-dialog@2x.png 2
grab login-dialog-de.png 1 7
grab login-dialog-fr.png 1 12
