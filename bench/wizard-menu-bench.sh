#!/usr/bin/env bash
# The wizard's cleaning run over a tree of 100,000 folders under Wine with its system menu held
# open from just after the start until the summary shows: prints the time from the scan's end
# to the summary, and how long the log stood still at most meanwhile. Fails when the summary
# does not come while the menu is open.
# Usage: bench/wizard-menu-bench.sh [FOLDERS]   (under xvfb-run, after a win64 build)
set -euo pipefail
cd "$(dirname "$0")/.."
folders=${1:-100000}
# shellcheck source=wizard_common.sh
source bench/wizard_common.sh

cli_run >/dev/null
start_wizard_cleaning
place_scan_end_marker
note_scan_end "$work/scan-end"
click Tarnmoss "$IDC_NEXT"
poll 30 has_control Tarnmoss "$IDC_STOP" || die "Next did not start the run"
probe gaps Tarnmoss "$kCleaningLogBox" "$IDC_STOP" >"$work/gaps" &
watcher=$!
xdotool windowfocus --sync "$(find_window Tarnmoss)"
xdotool key alt+space
poll 10 probe menu Tarnmoss || die "Alt+Space did not open the system menu"
# Exit comes back once the summary is in the log. Each look at Exit starts a Wine process: the
# looks begin at the scan's end, so that they take nothing from the run before it.
poll 3600 test -s "$work/scan-end" || die "the scan never deleted $scan_end_marker"
poll 60 enabled Tarnmoss "$IDC_EXIT" || die "the run did not end"
summary=$(now)
probe menu Tarnmoss || die "the system menu closed before the summary showed"
wait "$watcher" || die "the log could not be watched"
printf "from the scan's end to the summary, the system menu open: %.1f s\n" \
  "$(calc "$summary - $(cat "$work/scan-end")")"
printf 'longest time the log stood still during the run: %d ms\n' \
  "$(head -n1 "$work/gaps" | cut -d' ' -f2)"
# A click beside the menu, on the header band, closes it.
xdotool mousemove --window "$(find_window Tarnmoss)" 240 40 click 1
menu_closed() { ! probe menu Tarnmoss; }
poll 10 menu_closed || die "a click beside the system menu left it open"
end_wizard
