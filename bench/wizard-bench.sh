#!/usr/bin/env bash
# The wizard's cleaning run against tarnmoss-cli's over the same tree of 100,000 folders, under
# Wine on a virtual display. The wizard is driven from outside as a user would: folder typed,
# cleaning picked, Next; the run is over when Exit answers again. The limit comes from the same
# run: the wizard may take 1.1 times the sum of what the command line takes and what the log box
# itself costs for the same lines in the same pieces (log_box_cost replays the log of a watched
# run in the pieces seen there). Prints the times, the limit, and the time from the scan's end
# to the summary. One watched run gives how long the log stood still between two pieces while
# the run went on; fails when more than a tenth of those gaps pass a quarter of a second (the
# 90th percentile) or the longest passes 400 ms.
# Usage: bench/wizard-bench.sh [FOLDERS]   (under xvfb-run, after a win64 build; BENCH_RUNS=3;
#        TARNMOSS_WIZARD and TARNMOSS_CLI name other builds of the two programs)
set -euo pipefail
cd "$(dirname "$0")/.."
folders=${1:-100000}
factor=1.1
gap_limit=250
longest_gap_limit=400
# shellcheck source=wizard_common.sh
source bench/wizard_common.sh

# The wizard's run, from Next until Exit answers again: prints its time and the time from the
# scan's end to the summary. With "watched", a window probe notes meanwhile how long the log
# stood still and the pieces it grew by (WORK/gaps), and the log goes to WORK/wizard.log.
wizard_run() {  # [watched]
  local start end exit_xy watcher=""
  start_wizard_cleaning
  place_scan_end_marker
  exit_xy=$(probe center Tarnmoss "$IDC_EXIT")
  # One process a look, so that watching costs the run next to nothing.
  run_over() {
    # shellcheck disable=SC2086  # "x y" are two arguments
    xdotool mousemove $exit_xy click 1 sleep 0.1 search --onlyvisible --name '^Request$' \
      >/dev/null 2>&1
  }
  if [ "${1:-}" = watched ]; then
    probe gaps Tarnmoss "$kCleaningLogBox" "$IDC_STOP" >"$work/gaps" &
    watcher=$!
  fi
  rm -f "$work/scan-end"
  note_scan_end "$work/scan-end"
  click Tarnmoss "$IDC_NEXT"
  start=$(now)
  poll 3600 run_over || die "the wizard's run did not end"
  end=$(now)
  poll 10 test -s "$work/scan-end" || die "the scan never deleted $scan_end_marker"
  if [ -n "$watcher" ]; then
    wait "$watcher" || die "the log could not be watched"
    probe text Tarnmoss "$kCleaningLogBox" >"$work/wizard.log"
  fi
  echo "$(calc "$end - $start") $(calc "$end - $(cat "$work/scan-end")")"
  end_wizard
}

# Other work on the machine slows single runs unevenly: the best of a few runs of each counts.
runs=${BENCH_RUNS:-3}
cli_seconds=1e9 wizard_seconds=1e9 tail_seconds=1e9
for ((run = 1; run <= runs; run++)); do
  cli_now=$(cli_run)
  read -r wizard_now tail_now < <(wizard_run)
  echo "run $run: tarnmoss-cli $cli_now s, wizard $wizard_now s (scan's end to summary $tail_now s)"
  cli_seconds=$(min "$cli_seconds" "$cli_now")
  wizard_seconds=$(min "$wizard_seconds" "$wizard_now")
  tail_seconds=$(min "$tail_seconds" "$tail_now")
done

read -r _ _ < <(wizard_run watched)
longest_gap=$(head -n1 "$work/gaps" | cut -d' ' -f2)
tail -n +2 "$work/gaps" | cut -d' ' -f1 >"$work/pieces"
# The nearest rank: at least 90% of the gaps are no longer than it.
gap_p90=$(tail -n +2 "$work/gaps" | cut -d' ' -f2 | sort -n |
  awk '{ gap[NR] = $1 } END { if (NR) print gap[int((9 * NR + 9) / 10)] }')
[ -n "$gap_p90" ] || die "the log never grew while it was watched"
box_seconds=$("$wine_run" "$prefix" "$build/log_box_cost.exe" --replay \
  "Z:${work//\//\\}\\wizard.log" "Z:${work//\//\\}\\pieces" | tr -d '\r' |
  awk '$1 == "total" { print $2 }')
[ -n "$box_seconds" ] || die "log_box_cost measured nothing"
limit=$(calc "$factor * ($cli_seconds + $box_seconds)")

printf 'tarnmoss-cli clean: %.1f s\nlog box, the same lines in the same %d pieces: %.1f s\n' \
  "$cli_seconds" "$(wc -l <"$work/pieces")" "$box_seconds"
printf 'wizard cleaning run: %.1f s (limit %s x (%.1f + %.1f) = %.1f s)\n' \
  "$wizard_seconds" "$factor" "$cli_seconds" "$box_seconds" "$limit"
printf "from the scan's end to the summary: %.1f s\n" "$tail_seconds"
printf 'the log stood still between two pieces: 90%% of the times at most %d ms (limit %d), ' \
  "$gap_p90" "$gap_limit"
printf 'the longest %d ms (limit %d)\n' "$longest_gap" "$longest_gap_limit"
[ "$(calc "$wizard_seconds <= $limit")" = 1 ] || die "the wizard takes more than its limit"
[ "$gap_p90" -le "$gap_limit" ] ||
  die "more than a tenth of the times, the log stood still for more than $gap_limit ms"
[ "$longest_gap" -le "$longest_gap_limit" ] ||
  die "the log stood still for more than $longest_gap_limit ms"
