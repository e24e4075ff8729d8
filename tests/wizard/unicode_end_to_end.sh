#!/usr/bin/env bash
# Tarnmoss.exe from outside on a real CVS working copy whose path holds Cyrillic letters: the
# folder typed into the folder box, Next, the new CVSROOT typed, Next; the log names every
# folder and Root file with its letters as they are, and "cvs update" works afterwards.
# Usage: unicode_end_to_end.sh TARNMOSS_EXE WINDOW_PROBE_EXE WINE_PREFIX
set -euo pipefail
exe=$1 probe_exe=$2 prefix=$3
# shellcheck source=../../scripts/outside_driver.sh
source "$(dirname "$0")/../../scripts/outside_driver.sh"

make_scratch work tarnmoss-e2e
# The repository stays where its path is ASCII: a binding is written in the ANSI code page.
make_moved_working_copy "$work" "$work/рабочая копия/модуль"

folder_box=$kFolderBox new_box=$kNewBindingBox log_box=$kRebindingLogBox
folder=$(windows_path "$copy")
start_tarnmoss
type_into $folder_box "$folder"
click Tarnmoss "$IDC_NEXT"
poll 30 has_control Tarnmoss $new_box || die "Next did not lead to the prepare step"
type_into $new_box "$new_root"
click Tarnmoss "$IDC_NEXT"
poll 60 log_finished $log_box || die "the run did not finish"

log=$(probe text Tarnmoss $log_box)
for line in \
  $'Examining folder:\t'"$folder" \
  $'\tModified:\t'"$folder"'\CVS\root' \
  $'Examining folder:\t'"$folder"'\src' \
  $'\tModified:\t'"$folder"'\src\CVS\root' \
  $'\tModified:\t'"$folder"'\src\lib\CVS\root' \
  $'\t3 files processed'; do
  grep -qxF -- "$line" <<<"$log" || die "the log has no line \"$line\"; it reads:"$'\n'"$log"
done
quit_tarnmoss

expect_rebound_copy
echo "Tarnmoss.exe rebound a CVS working copy whose path holds Cyrillic letters"
