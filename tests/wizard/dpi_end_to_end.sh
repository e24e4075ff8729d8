#!/usr/bin/env bash
# The wizard at 96, 120, 144 and 192 DPI in a Wine prefix of its own (made once, then kept
# beside the build's prefix), whose DPI is set before each run: a Wine program takes it as it
# starts. The in-process layout test at each DPI, 96 first, as the others compare with it; at
# 144 DPI (150%) a screenshot of Tarnmoss.exe as well.
# Usage: dpi_end_to_end.sh WIZARD_TESTS_EXE TARNMOSS_EXE WINDOW_PROBE_EXE PREFIX SCREENSHOT_DIR
set -euo pipefail
tests_exe=$1 exe=$2 probe_exe=$3 prefix=$4 screenshots=$5
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/outside_driver.sh
source "$here/../../scripts/outside_driver.sh"

make_scratch records tarnmoss-dpi
bash "$here/prepare_display.sh" "$prefix"
records_in_wine=$("$wine_run" "$prefix" winepath -w "$records" | tr -d '\r')
failed=()
for dpi in 96 120 144 192; do
  "$scripts/wine-reg-set" "$prefix" 'HKCU\Control Panel\Desktop' LogPixels REG_DWORD "$dpi"
  TARNMOSS_TEST_DPI=$dpi TARNMOSS_DPI_RECORDS=$records_in_wine \
    "$wine_run" "$prefix" "$tests_exe" --gtest_filter='DpiLayout.*' || failed+=("$dpi")
  if [ "$dpi" = 144 ]; then
    start_tarnmoss
    screenshot "$screenshots/window-150.png"
    quit_tarnmoss
  fi
done
[ ${#failed[@]} -eq 0 ] || die "the layout at ${failed[*]} DPI"
echo "the wizard at 96, 120, 144 and 192 DPI: every step laid out as at 96 DPI, scaled;" \
  "screenshot at 150% in $screenshots/window-150.png"
