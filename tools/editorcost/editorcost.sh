#!/usr/bin/env bash
# What the editor's page costs: the CPU of the browser helper and all of its processes (WebKit's
# web and network processes), as % of one core, each the mean over a measuring time, with the
# window showing the default chain playing a sine, silent, and hidden (unmapped; and covered by
# another window). Runs on a private virtual display and a private JACK server (dummy driver,
# 48 kHz, 256 samples), the standalone program's window at 1280 x 800 (its page keeps its
# aspect), or the plug-in's editor inside the host check (--host).
#
# --floor measures instead what the page's moving parts alone cost on the helper's CPU rendering
# path: floor.html (the ley line, five scenes, their read-outs, the meters and their numbers, at
# the page's places, drawn every frame as while sound plays, and nothing else) in a bare view
# with the helper's settings, 1280 x 800. No drawing of the whole face can cost less than that.
#
#   editorcost [--seconds N] [--host | --floor] [--program <standalone>] [--hostcheck <brelm_hostcheck> --bundle <.vst3>]
#              [--floorview <floorview>]
#
# Prints the figures as the benchmarks do ("editor.cpu_playing_percent: 4.1 %"; the host's as
# "editor.host_cpu_..."); exits 77 when a tool it needs is missing, 1 when the program fails.
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
seconds=20
host=0
program=""
hostcheck=""
bundle=""
floor=0
floorview=""
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift;;
    --host) host=1;;
    --program) program="$2"; shift;;
    --hostcheck) hostcheck="$2"; shift;;
    --bundle) bundle="$2"; shift;;
    --floor) floor=1;;
    --floorview) floorview="$2"; shift;;
    *) echo "unknown argument $1" >&2; exit 2;;
  esac
  shift
done

. "$here/page-session.sh"

if [ "$floor" = 1 ]; then
  [ -x "$floorview" ] || { echo "editorcost: no bare view at $floorview"; exit 1; }
  command -v Xvfb >/dev/null 2>&1 || { echo "editorcost: Xvfb is not installed"; exit 77; }
  trap session_end EXIT
  session_start_display || exit 1
  "$floorview" "$here/floor.html" 1280 800 >"$session_home/floor.log" 2>&1 &
  session_pid=$!
  sleep 6 # the view starts, loads and settles
  hz="$(getconf CLK_TCK)"
  procs="$(session_page_processes "$session_pid")"
  before="$(session_ticks $procs)"
  sleep "$seconds"
  kill -0 "$session_pid" 2>/dev/null || session_fail "editorcost: the bare view ended while measuring"
  after="$(session_ticks $procs)"
  awk -v d="$(( after - before ))" -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "editor.floor_cpu_playing_percent: %.4g %%\n", 100 * d / (hz * s) }'
  exit 0
fi

missing="$(session_missing_tool Xvfb jackd jack_lsp jack_connect jack_simple_client xdotool xwininfo xlogo)"
if [ -n "$missing" ]; then echo "editorcost: $missing is not installed"; exit 77; fi
if [ "$host" = 1 ]; then
  [ -x "$hostcheck" ] && [ -d "$bundle" ] || { echo "editorcost: no host check or bundle ($hostcheck, $bundle)"; exit 1; }
else
  [ -x "$program" ] || { echo "editorcost: no standalone program at $program"; exit 1; }
fi

trap session_end EXIT

session_start_display || exit 1
session_start_jack || exit 1
if [ "$host" = 1 ]; then
  prefix="editor.host_"
  session_start_hostcheck "$hostcheck" "$bundle" $(( seconds * 5 + 70 )) || exit 1
else
  prefix="editor."
  session_start_standalone "$program" || exit 1
fi
session_wait_web_process 20 >/dev/null || session_fail "editorcost: no web process under the browser helper"
sleep 4 # the page loads
[ "$host" = 1 ] || xdotool windowsize "$session_window" 1280 800
sleep 4 # and settles

# The mean CPU of the page's processes over the measuring time, as % of one core, read every
# second: a process that starts meanwhile counts from its start, one that ends (a web process
# that dies) up to its last reading.
measure() {
  local hz p now total=0 i web
  declare -A last=()
  hz="$(getconf CLK_TCK)"
  web="$(session_web_process)"
  for p in $(session_page_processes); do last[$p]="$(session_ticks "$p")"; done
  for i in $(seq "$seconds"); do
    sleep 1
    for p in $(session_page_processes); do
      now="$(session_ticks "$p")"
      total=$(( total + now - ${last[$p]:-0} ))
      last[$p]="$now"
    done
  done
  kill -0 "$session_pid" 2>/dev/null || session_fail "editorcost: the program ended while measuring"
  [ "$(session_web_process)" = "$web" ] \
    || echo "editorcost: the web process ${web:-(none)} ended while measuring $1: not the page's cost" >&2
  awk -v name="$prefix$1" -v d="$total" -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "%s: %.4g %%\n", name, 100 * d / (hz * s) }'
}

read -r _ _ pw ph <<<"$(session_page_geometry "$session_window")"
echo "editor window $(xwininfo -id "$session_window" | awk '/Width/{w=$NF} /Height/{h=$NF} END{print w "x" h}'), page ${pw:-?}x${ph:-?}," \
  "processes: $(for p in $(session_page_processes); do printf '%s ' "$(cat "/proc/$p/comm")"; done)" >&2

if [ "$host" = 1 ]; then
  measure cpu_playing_percent
  kill -USR1 "$session_pid"
  # After the sound stops the face still moves for a while by design: the meters' hold marks fall
  # at 8 dB a second down to -59 dB (7.4 s from full scale) and the worlds' levels fade, and the
  # reverb's tail reaches exact zero only after about 9.5 s, until when every update the editor
  # sends is new. Silence is measured once all of that has settled, as the standalone's silence
  # (before any sound) is.
  sleep 11
  measure cpu_silent_percent
  kill -USR1 "$session_pid"
else
  measure cpu_silent_percent
  session_play
  measure cpu_playing_percent
fi
xdotool windowunmap "$session_window"
measure cpu_hidden_percent
xdotool windowmap "$session_window"
sleep 2
# Covered: a window over the whole screen (no window manager: the one mapped last is on top).
xlogo -geometry 1920x1080+0+0 2>/dev/null &
cover=$!
sleep 1
measure cpu_covered_percent
kill "$cover" 2>/dev/null
exit 0
