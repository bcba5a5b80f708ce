#!/usr/bin/env bash
# How long another local user can read the command-line password of login-host: a reader running as the
# user nobody scans /proc for login-host processes while STARTS sign-ons start one after another, each
# with a password of its own, and counts the processes whose password it read before it was masked. The
# dynamic loader's statistics give the time from the program's start to the masking (which runs first
# thing once the libraries are loaded).
# Usage: bash bench/arguments/run.sh [STARTS]   (default 300)
set -euo pipefail
cd "$(dirname "$0")/../.."
starts=${1:-300}
bash scripts/build.sh >/dev/null
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
build/bin/login-admin init "$work/env" >/dev/null
in_env() { (. "$work/env/env.sh" && "$@"); }
echo SECRET1 | in_env build/bin/login-admin add-operator BENCH >/dev/null
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

reader=$(realpath build/bin/proc-reader)
runuser -u nobody -- "$reader" login-host >"$work/read" &
reader_pid=$!
sleep 0.5
for ((i = 0; i < starts; i++)); do
  in_env build/bin/login-host /NoLoginScreen=1 /UserName=BENCH "/Password=SECRET$i" >/dev/null 2>&1 || true
done
sleep 0.2
kill -TERM "$(pgrep -P $reader_pid || echo $reader_pid)" 2>/dev/null || kill -TERM $reader_pid
wait $reader_pid || true
read -r seen caught <"$work/read"

# The window in time: from the first read of /proc that showed the password to the last.
for ((i = 0; i < 50; i++)); do
  in_env "$reader" --window "$(realpath build/bin/login-host)" /NoLoginScreen=1 /UserName=BENCH
done | sort -n >"$work/window"
echo "login-host started $starts times; the reader (user nobody) saw $seen of them and read the password in $caught"
awk '{ a[NR] = $1 } END { printf "time the password showed, from the first read that saw it to the last (50 starts): min %d us, median %d us, max %d us\n", a[1], a[int((NR + 1) / 2)], a[NR] }' "$work/window"
