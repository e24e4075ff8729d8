#!/usr/bin/env bash
# Tarnmoss.exe from outside, as a user meets it: the window appears, Exit asks "Quit Tarnmoss?",
# No keeps the program running, Yes ends it. Saves a screenshot of the window on the way.
# Usage: end_to_end.sh TARNMOSS_EXE WINDOW_PROBE_EXE WINE_PREFIX SCREENSHOT_PNG
set -euo pipefail
exe=$1 probe_exe=$2 prefix=$3 screenshot=$4
wine_run=$(cd "$(dirname "$0")/../../scripts" && pwd)/wine-run
export WINEDEBUG=-all

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[ -n "${DISPLAY:-}" ] || fail "no X display: run the tests under xvfb-run"

# Retries the command every 0.2 s until it succeeds or the seconds have passed.
poll() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

mkdir -p "$(dirname "$screenshot")"
# Its output goes to a file: a Wine server it starts would hold the test's output open.
"$wine_run" "$prefix" "$exe" >"${screenshot%.png}.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

# A finished child stays a zombie until it is waited for.
running() {
  local stat
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
  [[ ${stat##*) } != Z* ]]
}
ended() { ! running; }
find_window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
shown() { [ -n "$(find_window "$1")" ]; }
gone() { ! shown "$1"; }
probe() { "$wine_run" "$prefix" "$probe_exe" "$@" | tr -d '\r'; }
click() {  # CAPTION CONTROL_ID
  local xy
  xy=$(probe center "$1" "$2") || fail "no control $2 in the window \"$1\""
  # shellcheck disable=SC2086  # "x y" are two arguments
  xdotool mousemove $xy click 1
}
answer_quit_question() {  # BUTTON_ID
  poll 30 shown Request || fail "Exit showed no question"
  local text
  text=$(probe text Request 65535)
  [ "$text" = "Quit Tarnmoss?" ] || fail "the question reads \"$text\""
  # Keystrokes do not reach a message box on a bare X server; a click on its button does.
  xdotool windowfocus "$(find_window Request)"
  click Request "$1"
  poll 30 gone Request || fail "the question stayed after the answer"
}

poll 90 shown Tarnmoss || fail "the Tarnmoss window did not appear"
import -window "$(find_window Tarnmoss)" "$screenshot"

click Tarnmoss 1002
answer_quit_question 7  # No
running || fail "No ended the program"
shown Tarnmoss || fail "No closed the window"

click Tarnmoss 1002
answer_quit_question 6  # Yes
poll 30 ended || fail "Yes left the program running"
trap - EXIT
echo "Tarnmoss.exe: window shown, No kept it, Yes ended it; screenshot in $screenshot"
