#!/usr/bin/env bash
# The standalone program on a virtual display: its window shows the page (a screenshot is
# kept as a test artifact), its browser helper runs as its child, and the helper ends when
# the program is killed outright.
set -u
program="$1"
shot="$2"
for tool in xwininfo import convert; do
  if ! command -v "$tool" >/dev/null 2>&1; then echo "$tool is not installed: skipped"; exit 77; fi
done
mkdir -p "$(dirname "$shot")"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

HOME="$home" "$program" >"$home/log" 2>&1 &
pid=$!
fail() { echo "$1"; cat "$home/log"; kill -KILL "$pid" 2>/dev/null; exit 1; }

for _ in $(seq 200); do
  xwininfo -root -tree 2>/dev/null | grep -q '"Verdane Brelm"' && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended early"
  sleep 0.1
done
xwininfo -root -tree | grep -q '"Verdane Brelm"' || fail "no window"

helper=""
for _ in $(seq 100); do
  helper="$(pgrep -P "$pid" -x brelm-webview || true)"
  [ -n "$helper" ] && break
  sleep 0.1
done
[ -n "$helper" ] || fail "no browser helper under the program"

# The page is drawn once the lower half of the window is dark (the page), not the light
# grey of an empty embedded window nor the black of none.
window="$(xwininfo -root -tree | grep '"Verdane Brelm"' | awk '{print $1; exit}')"
geometry="$(xwininfo -id "$window" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width/{w=$NF} /Height/{h=$NF} END{print w" "h" "x" "y}')"
read -r w h x y <<<"$geometry"
region="$((w * 3 / 4))x$((h / 3))+$((x + w / 8))+$((y + h / 2))"
drawn=0
for _ in $(seq 60); do
  sleep 0.5
  import -window root "$shot" 2>/dev/null || continue
  mean="$(convert "$shot" -crop "$region" -colorspace Gray -format "%[fx:mean]" info:)"
  colours="$(convert "$shot" -crop "$region" -format %k info:)"
  if awk -v m="$mean" -v c="$colours" 'BEGIN{exit !(m > 0.005 && m < 0.25 && c > 3)}'; then drawn=1; break; fi
done
[ "$drawn" = 1 ] || fail "the window shows no page (mean $mean, $colours colours in $region)"
sleep 1
import -window root "$shot"
echo "screenshot: $shot (page region mean $mean, $colours colours)"

# Alive: there, and not a zombie waiting for whoever inherited it.
alive() { [ -r "/proc/$1/stat" ] && [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" != "Z" ]; }
kill -KILL "$pid"
wait "$pid" 2>/dev/null
for _ in $(seq 50); do
  alive "$helper" || break
  sleep 0.1
done
if alive "$helper"; then
  kill -KILL "$helper"
  echo "the helper outlived its program"
  exit 1
fi
echo "the helper ended with its program"
