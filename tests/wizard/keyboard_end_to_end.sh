#!/usr/bin/env bash
# Tarnmoss.exe with the keyboard only, from outside: Tab to the folder box, Tab to Browse, Enter
# opens the folder browser, Escape closes it, Shift+Tab back to the folder box, type the folder
# of a real CVS working copy whose repository has moved, Enter, type the new CVSROOT where the
# focus now is, Enter, Escape while the run goes on (ignored); after the run Tab to Exit, Tab to
# the log box, a click in it, Ctrl+A, Ctrl+C (the clipboard holds the log), Shift+Tab to Exit,
# Enter, Yes to the quit question; then the process has ended and "cvs update" works against the
# new repository.
# Usage: keyboard_end_to_end.sh TARNMOSS_EXE WINDOW_PROBE_EXE WINE_PREFIX
set -euo pipefail
exe=$1 probe_exe=$2 prefix=$3
# shellcheck source=../../scripts/outside_driver.sh
source "$(dirname "$0")/../../scripts/outside_driver.sh"

make_scratch work tarnmoss-keys
make_moved_working_copy "$work"
# Plain folders in the copy make the run last long enough to press Escape while it goes on.
mkdir "$copy/many"
(cd "$copy/many" && seq -f 'd%g' 1 8000 | xargs mkdir)

operation_box=$IDC_OPERATION folder_box=$kFolderBox browse=$IDC_BROWSE new_box=$kNewBindingBox
log_box=$kRebindingLogBox stop=$IDC_STOP back=$IDC_BACK exit_button=$IDC_EXIT
expect_focus() {  # CONTROL_ID WHAT
  poll 10 focus_is "$1" || die "$2: the focus is on \"$(probe focus Tarnmoss)\", not on $1"
}
press() { xdotool key --delay 50 "$@"; }

start_tarnmoss
# A bare X server has no window manager to give a new window the keyboard.
xdotool windowfocus --sync "$(find_window Tarnmoss)"
expect_focus $operation_box "a fresh wizard"
press Tab
expect_focus $folder_box "Tab on the first step"
press Tab
expect_focus $browse "Tab from the folder box"
press Return
poll 30 shown "Browse for Folder" || die "Enter on Browse showed no folder browser"
xdotool windowfocus --sync "$(find_window "Browse for Folder")"
press Escape
poll 30 gone "Browse for Folder" || die "Escape left the folder browser open"
xdotool windowfocus --sync "$(find_window Tarnmoss)"
expect_focus $browse "the folder browser closed"
press shift+Tab
expect_focus $folder_box "Shift+Tab from Browse"
folder=$(windows_path "$copy")
type_text "$folder"
poll 10 text_is $folder_box "$folder" ||
  die "the folder box reads \"$(probe text Tarnmoss $folder_box)\""
press Return
poll 30 has_control Tarnmoss $new_box || die "Enter did not lead to the prepare step"
expect_focus $new_box "the prepare step"
# The proposal is selected: typing replaces it.
type_text "$new_root"
poll 10 text_is $new_box "$new_root" ||
  die "the new box reads \"$(probe text Tarnmoss $new_box)\""
press Return
poll 30 has_control Tarnmoss $stop || die "Enter did not start the run"
press Escape
has_control Tarnmoss $stop || die "the run was over before Escape: it needs more folders"
poll 120 log_finished $log_box || die "the run did not finish"
running || die "Escape ended the wizard while the run went on"
expect_focus $back "the end of the run"
press Tab
expect_focus $exit_button "Tab after the run"
press Tab
expect_focus $log_box "Tab from Exit after the run"
# Tab selected the whole log; a click leaves only the caret, and Ctrl+A selects it all again.
click Tarnmoss $log_box
press ctrl+a ctrl+c
clipboard_holds_log() {
  [ "$(xclip -o -selection clipboard 2>/dev/null | tr -d '\r')" = "$(probe text Tarnmoss $log_box)" ]
}
poll 10 clipboard_holds_log ||
  die "the clipboard holds \"$(xclip -o -selection clipboard 2>&1 | head -c 300)\", not the log"
press shift+Tab
expect_focus $exit_button "Shift+Tab from the log box"
press Return
poll 30 shown Request || die "Enter on Exit showed no question"
answer_request 6  # Yes
poll 30 ended || die "Yes left the program running"
pid=""

expect_rebound_copy
echo "Tarnmoss.exe rebound a CVS working copy with the keyboard alone"
