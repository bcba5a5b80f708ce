#!/usr/bin/env bash
# Renders the login dialog offscreen, as an operator sees it in a new product environment, into docs/:
# login-dialog.png (English), login-dialog@2x.png (device pixel ratio 2), login-dialog-de.png (German,
# LanguageId 7), login-dialog-fr.png (French, LanguageId 12) and login-dialog-wayland.png (under weston).
# The form test that checks every caption fits its control saves its grab when asked to.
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

# On Wayland: weston without a seat draws the screen (its desktop and where it placed the dialog) and
# takes the grab itself: login-dialog-wayland.png.
wayland_grab() (
  # shellcheck source=scripts/display-servers.sh
  . scripts/display-servers.sh
  make_private_work_folder
  export WAYLAND_DISPLAY=varnel-grab QT_QPA_PLATFORM=wayland
  unset DISPLAY
  start_weston_headless "$work" varnel-grab --debug --use-pixman --width=640 --height=400
  build/bin/login-admin init "$work/env" >/dev/null
  # shellcheck disable=SC1091
  . "$work/env/env.sh"
  build/bin/login-host >/dev/null 2>&1 &
  sleep 5
  (cd "$work" && weston-screenshooter)
  mv "$work"/wayland-screenshot-*.png docs/login-dialog-wayland.png
  build/bin/login-dismiss
  echo "docs/login-dialog-wayland.png"
)
wayland_grab
