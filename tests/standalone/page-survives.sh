#!/usr/bin/env bash
# The standalone program's page on a virtual display (software OpenGL), playing a sine through
# JACK's dummy driver, and a round trip through the bridge from outside at the end: a wheel notch
# over the page's Blend dial (from 100 %) must reach the processor, which keeps it in the state
# it saves when its close button quits it.
#
#   page-survives.sh <standalone> hold <seconds>   the page open that long, its web process never
#                                                  ending, then the round trip
#   page-survives.sh <standalone> kill             the web process killed (SIGKILL) once the page
#                                                  is up: the page back and answering within 5 s
#                                                  (the notches end 5 s after the kill)
set -u
program="$1"
mode="$2"
seconds="${3:-120}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
. "$here/tools/editorcost/page-session.sh"

missing="$(session_missing_tool Xvfb jackd jack_lsp jack_connect jack_simple_client xdotool xwininfo python3)"
if [ -n "$missing" ]; then echo "$missing is not installed: skipped"; exit 77; fi

trap session_end EXIT
session_start_display || exit 1
session_start_jack || exit 1
session_start_standalone "$program" || exit 1
session_play
web="$(session_wait_web_process 20)" || session_fail "no web process under the browser helper"
sleep 6 # the page loads
echo "page shown by web process $web"

case "$mode" in
  hold)
    session_hold "$seconds" "$web"
    session_wheel_for 2 "$session_window"
    ;;
  kill)
    session_kill_web_process >/dev/null || session_fail "no web process to kill"
    # Wheel notches for the 5 s after the kill: only a page that is back in time turns the dial.
    session_wheel_for 5 "$session_window"
    new="$(session_web_process)"
    [ -n "$new" ] && [ "$new" != "$web" ] || session_fail "no new web process 5 s after killing $web"
    echo "web process $web killed, $new took its place"
    ;;
  *) echo "unknown mode $mode"; exit 2;;
esac

settings="$HOME/.config/Verdane Brelm.settings"
session_close_standalone || session_fail "the program did not quit from its close button"
blend="$(python3 "$here/tools/editorcost/saved-parameter.py" "$settings" blend)" || session_fail "no saved Blend"
awk -v b="$blend" 'BEGIN { exit !(b < 99.9) }' || session_fail "the page did not answer: Blend saved as $blend"
echo "the page answered: Blend saved as $blend"
