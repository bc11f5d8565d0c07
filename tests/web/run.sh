#!/usr/bin/env bash
# Runs the page tests with node's test runner: "scripts" (the bridge, sizing and module scripts
# on a fake window or worklet scope), "parity" (every module script against its engine, run by
# BrelmTest --render) or "browser" (the page in headless Chromium). Exits 77 (skipped) only when a
# program they need is not installed.
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
if ! command -v node >/dev/null 2>&1; then
  echo "node is not installed: skipped"
  exit 77
fi
cd "$root"
case "${1:-}" in
  scripts)
    exec node --test tests/web/*.test.mjs ;;
  parity)
    exec node --test tests/web/parity/*.test.mjs ;;
  browser)
    chromium="${BRELM_CHROMIUM:-/usr/bin/chromium}"
    if [ ! -x "$chromium" ]; then
      echo "Chromium is not installed at $chromium: skipped"
      exit 77
    fi
    if [ ! -d node_modules/playwright-core ]; then
      echo "playwright-core is not installed (npm ci): skipped"
      exit 77
    fi
    mkdir -p artifacts
    exec node --test tests/web/page/*.test.mjs ;;
  *)
    echo "usage: run.sh scripts|parity|browser" >&2
    exit 2 ;;
esac
