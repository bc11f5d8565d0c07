#!/usr/bin/env bash
# Runs the page tests with node's test runner: "scripts" (the bridge and sizing scripts on a
# fake window) or "browser" (the page in headless Chromium). Exits 77 (skipped) only when a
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
    exec node --test tests/web/host.test.mjs tests/web/window.test.mjs tests/web/catalog.test.mjs \
      tests/web/worklet-blocks.test.mjs tests/web/worklet-frame.test.mjs tests/web/series.test.mjs \
      tests/web/fxboard-dsp.test.mjs tests/web/eq-dsp.test.mjs tests/web/sat-dsp.test.mjs tests/web/comp-dsp.test.mjs \
      tests/web/denoise-dsp.test.mjs ;;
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
    exec node --test tests/web/page/skeleton.test.mjs tests/web/page/face.test.mjs tests/web/page/chain.test.mjs tests/web/page/live.test.mjs tests/web/page/flavour.test.mjs tests/web/page/scenes.test.mjs tests/web/page/frame.test.mjs \
      tests/web/page/series.test.mjs ;;
  *)
    echo "usage: run.sh scripts|browser" >&2
    exit 2 ;;
esac
