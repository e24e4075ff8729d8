#!/usr/bin/env bash
# Tarnmoss.exe from outside on a real CVS working copy while another program (hold_file.exe, as
# a virus scanner would, sharing everything) holds one of its Root files for the whole run: the
# log keeps its lines and counts the error, and one message at the end says why, naming the
# held Root; OK puts the focus back on Back. Saves a screenshot of the window with the message.
# Usage: errors_end_to_end.sh TARNMOSS_EXE WINDOW_PROBE_EXE HOLD_FILE_EXE WINE_PREFIX SCREENSHOT_DIR
set -euo pipefail
exe=$1 probe_exe=$2 holder_exe=$3 prefix=$4 screenshots=$5
# shellcheck source=../../scripts/outside_driver.sh
source "$(dirname "$0")/../../scripts/outside_driver.sh"

make_scratch work tarnmoss-e2e
make_moved_working_copy "$work" "$work/proj"
folder=$(windows_path "$copy")
held_root="$folder"'\src\lib\CVS\root'

# The holder runs in the same Wine prefix, so that the same Wine server sees both handles.
release=$work/release
at_exit ": >$(printf '%q' "$release")"
"$wine_run" "$prefix" "$holder_exe" "$(windows_path "$copy/src/lib/CVS/Root")" rwd \
  "$(windows_path "$release")" >"$work/holder.out" 2>&1 &
poll 30 grep -q held "$work/holder.out" || die "the holder could not hold the Root"

start_tarnmoss /dev/null "$folder"
click Tarnmoss "$IDC_NEXT"
poll 30 has_control Tarnmoss "$kNewBindingBox" || die "Next did not lead to the prepare step"
type_into "$kNewBindingBox" "$new_root"
click Tarnmoss "$IDC_NEXT"
poll 60 shown Error || die "the run with an error ended without a message"

log=$(probe text Tarnmoss "$kRebindingLogBox")
for line in $'\tModified:\t'"$folder"'\src\CVS\root' $'\tError:\t'"$held_root" \
  $'\tLeft until a run without errors:\t'"$folder"'\CVS\root' $'\t1 files processed' \
  $'\t1 errors'; do
  grep -qxF -- "$line" <<<"$log" || die "the log has no line \"$line\"; it reads:"$'\n'"$log"
done
# The message box's text is its control 65535; the reason is the system's own message.
mapfile -t message < <(probe text Error 65535)
[ "${message[0]}" = "The run counted 1 error:" ] && [[ ${message[2]} == ?*" (1 error)" ]] &&
  [ "${message[3]}" = "    $held_root" ] ||
  die "the message reads:"$'\n'"$(printf '%s\n' "${message[@]}")"
# The message stands over the window: the screen is grabbed where the window is, twice, until
# two grabs show the same picture.
eval "$(xdotool getwindowgeometry --shell "$(find_window Tarnmoss)")"
mkdir -p "$screenshots"
shot=$screenshots/run-errors.png
grab_screen() {
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shot.next.png"
  cmp -s "$shot.next.png" "$shot" && rm "$shot.next.png" && return 0
  mv "$shot.next.png" "$shot"
  return 1
}
poll 10 grab_screen || die "the screen kept changing"

# Keystrokes do not reach a message box on a bare X server; a click on its button does.
xdotool windowfocus "$(find_window Error)"
click Error 1  # OK
poll 30 gone Error || die "OK left the message open"
poll 30 focus_is "$IDC_BACK" || die "after the message the focus is on $(probe focus Tarnmoss)"
quit_tarnmoss
echo "Tarnmoss.exe said why a held Root failed; screenshot in $screenshots"
