#!/usr/bin/env bash
# Runs a command on a fresh virtual X display of 1920 x 1080. Exits 77 (skipped) only when
# xvfb-run is not installed.
set -u
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run is not installed: skipped"
  exit 77
fi
# Private runtime and data folders: WebKit wants a runtime folder, and the browser's profile
# of a test run is thrown away with it.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/run" "$scratch/data"
XDG_RUNTIME_DIR="$scratch/run" XDG_DATA_HOME="$scratch/data" \
  xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$@"
