#!/usr/bin/env bash
# Tarnmoss.exe from outside, as a user meets it: the window appears, Exit asks "Quit Tarnmoss?",
# No keeps the program running, Yes ends it. Saves a screenshot of the window on the way.
# Usage: end_to_end.sh TARNMOSS_EXE WINDOW_PROBE_EXE WINE_PREFIX SCREENSHOT_PNG
set -euo pipefail
exe=$1 probe_exe=$2 prefix=$3 screenshot=$4
# shellcheck source=../../scripts/outside_driver.sh
source "$(dirname "$0")/../../scripts/outside_driver.sh"

answer_quit_question() {  # BUTTON_ID
  ask_to_quit
  local text
  text=$(probe text Request 65535)
  [ "$text" = "Quit Tarnmoss?" ] || die "the question reads \"$text\""
  answer_request "$1"
  poll 30 gone Request || die "the question stayed after the answer"
}

mkdir -p "$(dirname "$screenshot")"
start_tarnmoss "${screenshot%.png}.log"
# Once its first page is there and drawn: the window shows a moment before.
poll 30 has_control Tarnmoss "$kFolderBox" || die "the first step did not show"
screenshot "$screenshot"

answer_quit_question 7  # No
running || die "No ended the program"
shown Tarnmoss || die "No closed the window"

answer_quit_question 6  # Yes
poll 30 ended || die "Yes left the program running"
pid=""
echo "Tarnmoss.exe: window shown, No kept it, Yes ended it; screenshot in $screenshot"
