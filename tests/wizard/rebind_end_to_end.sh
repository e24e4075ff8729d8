#!/usr/bin/env bash
# A real CVS working copy whose repository has moved, rebound with Tarnmoss.exe from outside:
# opened on its folder, as "Send To" opens it (a folder with a blank in its name, quoted), the
# wizard waits on the first step with the folder in its box; Next, edit the new CVSROOT, Next,
# wait for the run, Exit, Yes; then "cvs update" works against the new repository. Saves
# screenshots of the three steps.
# Usage: rebind_end_to_end.sh TARNMOSS_EXE WINDOW_PROBE_EXE WINE_PREFIX SCREENSHOT_DIR
set -euo pipefail
exe=$1 probe_exe=$2 prefix=$3 screenshots=$4
# shellcheck source=../../scripts/outside_driver.sh
source "$(dirname "$0")/../../scripts/outside_driver.sh"

make_scratch work tarnmoss-e2e
make_moved_working_copy "$work" "$work/my work/copy"

folder_box=$kFolderBox new_box=$kNewBindingBox log_box=$kRebindingLogBox
folder=$(windows_path "$copy")
start_tarnmoss /dev/null "$folder"
poll 30 text_is $folder_box "$folder" ||
  die "opened on its folder, the folder box reads \"$(probe text Tarnmoss $folder_box)\""
# Nothing runs before Next.
has_control Tarnmoss $new_box && die "the wizard left the first step by itself"
[ "$(cat "$copy/CVS/Root")" = "$old_root" ] || die "the copy changed before Next"
screenshot "$screenshots/choose-operation.png"
click Tarnmoss "$IDC_NEXT"
poll 30 has_control Tarnmoss $new_box || die "Next did not lead to the prepare step"
proposed=$(probe text Tarnmoss $new_box)
[ "$proposed" = "$old_root" ] || die "the prepare step proposes \"$proposed\""
type_into $new_box "$new_root"
screenshot "$screenshots/prepare.png"
click Tarnmoss "$IDC_NEXT"
poll 60 log_finished $log_box || die "the run did not finish"
screenshot "$screenshots/run-log.png"
quit_tarnmoss

expect_rebound_copy
echo "Tarnmoss.exe rebound a CVS working copy to its moved repository; screenshots in $screenshots"
