#!/usr/bin/env bash
# Ardour 7's VST3 scanner run on the built bundle, the way Ardour indexes plug-ins before it
# offers them: it must find "Verdane Brelm" as a stereo effect. Exits 77 (skipped) when Ardour
# is not installed, except in CI (CI set), where tools/setup-debian.sh installs it.
set -euo pipefail
# The scanner takes the bundle folder by its plain name: no "..", no trailing slash.
bundle="$(realpath -m "$1")"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ ! -x "$scanner" ]; then
  if [ -n "${CI:-}" ]; then
    echo "FAIL ardour-scan: $scanner not installed"
    exit 1
  fi
  echo "SKIP ardour-scan: $scanner not installed"
  exit 77
fi
if [ ! -d "$bundle" ]; then
  echo "FAIL ardour-scan: no bundle at $bundle"
  exit 1
fi

# The scanner writes its cache under the home folder: keep it in a folder of our own.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
log="$work/scan.log"
status=0
HOME="$work" XDG_CACHE_HOME="$work/cache" LD_LIBRARY_PATH="/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
  timeout 120 "$scanner" -f -v "$bundle" >"$log" 2>&1 || status=$?
cat "$log"

fail() { echo "FAIL ardour-scan: $*"; exit 1; }
[ "$status" -eq 0 ] || fail "scanner exit code $status"
grep -q "Found Plugin: Verdane Brelm" "$log" || fail "the scanner did not find Verdane Brelm"
cache="$(find "$work/cache" -name '*.v3i' | head -n 1)"
[ -n "$cache" ] || fail "the scanner wrote no cache file"
info="$(grep -o '<VST3Info [^>]*>' "$cache" | head -n 1)"
for want in 'name="Verdane Brelm"' 'n_inputs="2"' 'n_outputs="2"' 'n_midi_inputs="0"'; do
  grep -qF "$want" <<<"$info" || fail "the indexed entry lacks $want: $info"
done
grep -q 'category="Fx' <<<"$info" || fail "not indexed as an effect: $info"
echo "PASS ardour-scan"
