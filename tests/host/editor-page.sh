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
log=""
fail() { echo "$1"; [ -n "$log" ] && cat "$log"; exit 1; }

# The host check plays by itself; the JACK server is only there for the private home.
session_start_display || exit 1
session_start_jack || exit 1
log="$session_home/hostcheck.log"
hold=30
[ "$mode" = hold ] && hold=$(( seconds + 30 ))
"$hostcheck" "$bundle" --only=editor-hold --editor-hold="$hold" >"$log" 2>&1 &
session_pid=$!
session_window=""
for _ in $(seq 300); do
  session_window="$(awk '/editor window 0x/ {print $3; exit}' "$log")"
  [ -n "$session_window" ] && break
  kill -0 "$session_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$session_window" ] || fail "the editor did not show its page"
web="$(session_wait_web_process 20)" || fail "no web process under the browser helper"
sleep 6 # the page loads
echo "page shown by web process $web"

# True once the log has a parameter change past its first $1 lines.
changed_after() { tail -n +"$(( $1 + 1 ))" "$log" | grep -q '^  parameter "Blend"'; }

case "$mode" in
  hold)
    for _ in $(seq "$seconds"); do
      sleep 1
      kill -0 "$session_pid" 2>/dev/null || fail "the host check ended"
      now="$(session_web_process)"
      [ "$now" = "$web" ] || fail "the web process $web ended (now: ${now:-none})"
    done
    echo "web process $web still up after $seconds s"
    lines="$(wc -l <"$log")"
    session_wheel_for 3 "$session_window" changed_after "$lines" || fail "the page did not answer"
    ;;
  kill)
    lines="$(wc -l <"$log")"
    session_kill_web_process >/dev/null || fail "no web process to kill"
    session_wheel_for 5 "$session_window" changed_after "$lines" || fail "the page did not answer within 5 s of the kill"
    new="$(session_web_process)"
    [ -n "$new" ] && [ "$new" != "$web" ] || fail "the page answered, but no new web process replaced $web"
    echo "web process $web killed, $new took its place"
    ;;
  *) echo "unknown mode $mode"; exit 2;;
esac
echo "the page answered: $(tail -n +"$(( lines + 1 ))" "$log" | grep -m1 '^  parameter "Blend"')"
kill -USR2 "$session_pid"
wait "$session_pid"
status=$?
session_pid=""
grep -q '^PASS editor-hold' "$log" || fail "the host check's editor-hold failed (exit $status)"
exit 0
