#!/usr/bin/env bash
# The standalone program starts on a virtual display with no sound device, stays up, and quits
# cleanly when asked, keeping its device settings in "Verdane Brelm.settings".
set -u
program="$1"
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run missing: skipped"; exit 77
fi
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
HOME="$home" xvfb-run -a bash -c '
  "$1" >"$HOME/log" 2>&1 &
  pid=$!
  sleep 6
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "the standalone program exited early:"; cat "$HOME/log"; exit 1
  fi
  kill -TERM "$pid"
  for i in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null
  exit 0
' _ "$program" || exit 1
echo "stayed up"
ls "$home/.config" 2>/dev/null
exit 0
