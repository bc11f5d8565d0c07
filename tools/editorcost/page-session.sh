# Sourced by the editor cost tool and the long tests of the page: starts the standalone program
# (or the host check with its editor open) on a private virtual display and a private JACK
# server with the dummy driver, and gives what they need to watch the page: the helper and its
# WebKit processes, the page's window, a wheel notch over the page's Blend dial, a clean quit.
#
# Needs: Xvfb, jackd, jack_lsp, jack_connect, jack_simple_client, xdotool, xwininfo.

# The page's design size and the centre of its Blend dial (the Master pane's big dial), in
# design pixels: the page is laid out at this size and scaled to its window.
page_design_width=1240
blend_x=1114
blend_y=305

# Prints the first of the given tools that is not installed; nothing when all are.
session_missing_tool() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool"; return; }
  done
}

# A private home (settings, WebKit's data, runtime folder). Sets session_home.
session_make_home() {
  [ -n "${session_home:-}" ] && return 0
  session_home="$(mktemp -d)"
  mkdir -m 700 "$session_home/run"
  mkdir -p "$session_home/.config"
  export HOME="$session_home" XDG_RUNTIME_DIR="$session_home/run" XDG_DATA_HOME="$session_home/data"
}

# A private virtual display of 1920 x 1080 whose number the server picks itself (no race with
# other tests starting displays at the same time). Sets DISPLAY and session_xvfb.
session_start_display() {
  session_make_home
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$session_home/display" >"$session_home/xvfb.log" 2>&1 &
  session_xvfb=$!
  local _
  for _ in $(seq 100); do
    if [ -s "$session_home/display" ]; then
      export DISPLAY=":$(head -1 "$session_home/display")"
      return 0
    fi
    sleep 0.1
  done
  echo "the virtual display did not start:"; cat "$session_home/xvfb.log"
  return 1
}

# A private JACK server on the dummy driver at 48 kHz, 256 samples. Sets session_jack.
session_start_jack() {
  session_make_home
  # Clients must not start a server of their own when ours is not up yet.
  export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER="brelm$$"
  jackd --no-realtime -d dummy -r 48000 -p 256 >"$session_home/jack.log" 2>&1 &
  session_jack=$!
  local _
  for _ in $(seq 50); do
    jack_lsp >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "the JACK server did not start:"; cat "$session_home/jack.log"
  return 1
}

# The standalone program on JACK with its inputs live (it mutes them by default against
# feedback). Sets session_pid and session_window (its top-level window).
session_start_standalone() {
  local program="$1" _
  cat >"$HOME/.config/Verdane Brelm.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000" audioDeviceBufferSize="256"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
XML
  "$program" >"$session_home/program.log" 2>&1 &
  session_pid=$!
  session_wait_window 200 session_standalone_window && return 0
  echo "the standalone program shows no window:"; cat "$session_home/program.log"
  return 1
}
session_standalone_window() { xdotool search --pid "$session_pid" --name '^Verdane Brelm$' 2>/dev/null | head -1; }

# Sets session_window to what the command $2 prints, asking every 0.1 s up to $1 times while the
# program runs; fails when it prints nothing in that time or the program ends.
session_wait_window() {
  local _
  session_window=""
  for _ in $(seq "$1"); do
    session_window="$("$2")"
    [ -n "$session_window" ] && return 0
    kill -0 "$session_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# The host check with the plug-in's editor held open $3 seconds (it plays by itself). Sets
# session_pid, session_window (the editor's window) and session_log (the host check's output).
session_start_hostcheck() {
  session_log="$session_home/hostcheck.log"
  "$1" "$2" --only=editor-hold --editor-hold="$3" >"$session_log" 2>&1 &
  session_pid=$!
  session_wait_window 300 session_hostcheck_window && return 0
  echo "the host check's editor did not show its page:"; cat "$session_log"
  return 1
}
session_hostcheck_window() { awk '/editor window 0x/ {print $3; exit}' "$session_log"; }

# A sine into the program's two inputs (JACK's example client).
session_play() {
  jack_simple_client brelmtone >/dev/null 2>&1 &
  session_tone=$!
  local port _
  for port in 1 2; do
    for _ in $(seq 50); do
      jack_connect "brelmtone:output$port" "Verdane Brelm:in_$port" 2>/dev/null && break
      sleep 0.1
    done
  done
  jack_lsp -c "Verdane Brelm:in_1" | grep -q brelmtone || echo "the tone is not connected to the program's input" >&2
}

session_silence() {
  [ -n "${session_tone:-}" ] && kill "$session_tone" 2>/dev/null && wait "$session_tone" 2>/dev/null
  session_tone=""
}

# The browser helper under the program (empty when none).
session_helper() { pgrep -P "$session_pid" -x brelm-webview | head -1; }

# The helper (or the process given) and all of its descendants (WebKit's web and network
# processes).
session_page_processes() {
  local todo h p
  h="${1:-$(session_helper)}"
  [ -n "$h" ] || return 0
  todo="$h"
  while [ -n "$todo" ]; do
    set -- $todo
    todo=""
    for p in "$@"; do
      echo "$p"
      todo="$todo $(pgrep -P "$p" | tr '\n' ' ')"
    done
    todo="$(echo $todo)"
  done
}

# The helper's web content process (its WebKitWebProcess child; the kernel cuts the name).
session_web_process() {
  local h p
  h="$(session_helper)"
  [ -n "$h" ] || return 0
  for p in $(pgrep -P "$h"); do
    case "$(cat "/proc/$p/comm" 2>/dev/null)" in WebKitWebProces*) echo "$p"; return;; esac
  done
}

# Waits up to $1 seconds for the helper's web process; prints its pid.
session_wait_web_process() {
  local i w
  for i in $(seq $(( $1 * 10 ))); do
    w="$(session_web_process)"
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}

# The page's window (the helper's window inside $1) as "x y width height", absolute.
session_page_geometry() {
  local id
  id="$(xwininfo -tree -id "$1" 2>/dev/null | awk '/"brelm-webview"/ {print $1; exit}')"
  [ -n "$id" ] || return 1
  xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width/{w=$NF} /Height/{h=$NF} END{print x, y, w, h}'
}

# One wheel notch down over the Blend dial of the page inside window $1 (from 100 % to 98.8 %).
session_wheel_blend() {
  local x y w h
  read -r x y w h <<<"$(session_page_geometry "$1")" || return 1
  [ -n "$w" ] || return 1
  xdotool mousemove "$(( x + blend_x * w / page_design_width ))" "$(( y + blend_y * w / page_design_width ))" click 5
}

# CPU time (user + system, clock ticks) of the given processes.
session_ticks() {
  local t=0 p
  for p in "$@"; do
    [ -r "/proc/$p/stat" ] && t=$(( t + $(sed 's/.*) //' "/proc/$p/stat" | awk '{print $12 + $13}') ))
  done
  echo "$t"
}

# Quits the standalone program as its close button does (it saves its state), waiting for it.
# A click the program misses (a busy machine) is given once more; fails with the reason.
session_close_standalone() {
  local x y w _ click
  read -r x y w _ <<<"$(xwininfo -id "$session_window" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width/{w=$NF} END{print x, y, w}')"
  for click in 1 2; do
    # The close button is the right-most of the title bar's buttons.
    xdotool mousemove "$(( x + w - 12 ))" "$(( y + 12 ))" sleep 0.2 click 1
    for _ in $(seq 100); do
      kill -0 "$session_pid" 2>/dev/null || { wait "$session_pid" 2>/dev/null; return 0; }
      sleep 0.1
    done
    xwininfo -id "$session_window" >/dev/null 2>&1 || { echo "the window closed, the program still runs"; return 1; }
  done
  echo "two clicks on the close button left the window open"
  return 1
}

# Prints why, then the end of every log of the session, and exits 1.
session_fail() {
  local log
  echo "$1"
  for log in "${session_home:-/nonexistent}"/*.log; do
    [ -f "$log" ] && { echo "--- $(basename "$log")"; tail -20 "$log"; }
  done
  exit 1
}

# Keeps the session going for $1 seconds, failing when the program ends or when the web process
# $2 ends (a crash, even one the helper recovers from).
session_hold() {
  local now _
  for _ in $(seq "$1"); do
    sleep 1
    kill -0 "$session_pid" 2>/dev/null || session_fail "the program ended"
    now="$(session_web_process)"
    [ "$now" = "$2" ] || session_fail "the web process $2 ended (now: ${now:-none})"
  done
  echo "web process $2 still up after $1 s"
}

# Ends what the session started and removes its home.
session_end() {
  session_silence
  local p
  for p in ${session_pid:-} ${session_jack:-}; do
    kill -TERM "$p" 2>/dev/null
  done
  # A JACK server killed before it has unregistered leaves its slot in JACK's shared registry
  # taken for good, and once its few slots are full no server starts on the machine.
  local _
  for _ in $(seq 50); do
    kill -0 "${session_jack:-0}" 2>/dev/null || break
    sleep 0.1
  done
  for p in ${session_pid:-} ${session_jack:-} ${session_xvfb:-}; do
    kill -KILL "$p" 2>/dev/null
    wait "$p" 2>/dev/null
  done
  [ -n "${session_home:-}" ] && rm -rf "$session_home"
  session_home=""
}

# Wheel notches over the Blend dial of window $2, every half second for $1 seconds from now
# (the first after half a second), until the command in the remaining arguments (when given) succeeds. Fails when it never does.
session_wheel_for() {
  local end window="$2"
  end=$(( $(date +%s%N) / 1000000 + $1 * 1000 ))
  shift 2
  while sleep 0.5 && [ $(( $(date +%s%N) / 1000000 )) -lt "$end" ]; do
    session_wheel_blend "$window"
    [ $# -gt 0 ] && "$@" && return 0
  done
  # The last notch's change has half a second to arrive.
  sleep 0.5
  [ $# -gt 0 ] && "$@" && return 0
  [ $# -eq 0 ]
}

# Kills the helper's web content process from outside (SIGKILL); prints its pid.
session_kill_web_process() {
  local old
  old="$(session_web_process)"
  [ -n "$old" ] || return 1
  kill -KILL "$old" || return 1
  echo "$old"
}
