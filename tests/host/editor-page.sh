#!/usr/bin/env bash
# The plug-in's editor held open in the host check (software OpenGL on a virtual display), the
# instance playing in real time, and a round trip through the bridge from outside: a wheel notch
# over the page's Blend dial must reach the host as a parameter change.
#
#   editor-page.sh <brelm_hostcheck> <bundle> hold <seconds>   the editor open that long, its web
#                                                              process never ending, then the round trip
#   editor-page.sh <brelm_hostcheck> <bundle> kill             the web process killed (SIGKILL) once
#                                                              the page is up: back and answering within 5 s
set -u
hostcheck="$1"
bundle="$2"
mode="$3"
seconds="${4:-120}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
. "$here/tools/editorcost/page-session.sh"

missing="$(session_missing_tool Xvfb jackd jack_lsp xdotool xwininfo)"
if [ -n "$missing" ]; then echo "$missing is not installed: skipped"; exit 77; fi

trap session_end EXIT
# The host check plays by itself; the JACK server is only there for the private home.
session_start_display || exit 1
session_start_jack || exit 1
hold=30
[ "$mode" = hold ] && hold=$(( seconds + 30 ))
session_start_hostcheck "$hostcheck" "$bundle" "$hold" || exit 1
log="$session_log"
web="$(session_wait_web_process 20)" || session_fail "no web process under the browser helper"
sleep 6 # the page loads
echo "page shown by web process $web"

# True once the log has a parameter change past its first $1 lines.
changed_after() { tail -n +"$(( $1 + 1 ))" "$log" | grep -q '^  parameter "Blend"'; }

case "$mode" in
  hold)
    session_hold "$seconds" "$web"
    lines="$(wc -l <"$log")"
    session_wheel_for 3 "$session_window" changed_after "$lines" || session_fail "the page did not answer"
    ;;
  kill)
    lines="$(wc -l <"$log")"
    session_kill_web_process >/dev/null || session_fail "no web process to kill"
    session_wheel_for 5 "$session_window" changed_after "$lines" || session_fail "the page did not answer within 5 s of the kill"
    new="$(session_web_process)"
    [ -n "$new" ] && [ "$new" != "$web" ] || session_fail "the page answered, but no new web process replaced $web"
    echo "web process $web killed, $new took its place"
    ;;
  *) echo "unknown mode $mode"; exit 2;;
esac
echo "the page answered: $(tail -n +"$(( lines + 1 ))" "$log" | grep -m1 '^  parameter "Blend"')"
kill -USR2 "$session_pid"
wait "$session_pid"
status=$?
session_pid=""
grep -q '^PASS editor-hold' "$log" || session_fail "the host check's editor-hold failed (exit $status)"
exit 0
