#!/usr/bin/env bash
# The wizard's cleaning run against tarnmoss-cli's over the same tree of 100,000 folders, under
# Wine on a virtual display. The wizard is driven from outside as a user would: folder typed,
# cleaning picked, Next; the run is over when Exit answers again. Prints both times and their
# ratio; fails when the wizard takes more than 1.2 times what the command line does. One more
# wizard run, untimed, is watched from outside: how long the log ever stood still while the run
# went on; fails when that passes a quarter of a second.
# Usage: bench/wizard-bench.sh [FOLDERS]   (under xvfb-run, after a win64 build; BENCH_RUNS=3;
#        TARNMOSS_WIZARD and TARNMOSS_CLI name other builds of the two programs)
set -euo pipefail
cd "$(dirname "$0")/.."
folders=${1:-100000}
build=$PWD/build/win64
cli=${TARNMOSS_CLI:-$build/tarnmoss-cli.exe}
exe=${TARNMOSS_WIZARD:-$build/Tarnmoss.exe}
probe_exe=$build/tests/wizard/window_probe.exe
prefix=$build/wineprefix
limit=1.2
gap_limit=250
# shellcheck source=../tests/wizard/outside_driver.sh
source tests/wizard/outside_driver.sh
for file in "$cli" "$exe" "$probe_exe"; do
  [ -f "$file" ] || fail "$file is missing: build win64 first"
done
"$(dirname "$wine_run")/wine-gui-prefix" "$prefix"

make_work_dir tarnmoss-bench
tree=$work/tree
per_folder=1000
for ((top = 0; top * per_folder < folders; top++)); do
  mkdir -p "$tree/d$top"
  (cd "$tree/d$top" && seq -f 'sub%04g' 1 $((per_folder - 1)) | xargs mkdir)
done
wine_tree="Z:${tree//\//\\}"
echo "tree: $(find "$tree" -type d | wc -l) folders"

now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
min() { calc "($1 < $2) ? $1 : $2"; }

# The command line's run, without its start-up, which is measured apart like the wizard's.
cli_run() {
  local start startup end
  "$wine_run" "$prefix" "$cli" --help >/dev/null
  start=$(now); "$wine_run" "$prefix" "$cli" --help >/dev/null; startup=$(calc "$(now) - $start")
  start=$(now); "$wine_run" "$prefix" "$cli" clean "$wine_tree" >"$work/cli.log"; end=$(now)
  calc "$end - $start - $startup"
}

# The wizard's run, from Next until Exit answers again. With "watched", a window probe notes
# meanwhile how long the log stood still at most, and that is printed in place of the time.
wizard_run() {  # [watched]
  local start exit_xy next_xy log_start watcher=""
  start_tarnmoss >&2
  type_into 3002 "$wine_tree"
  click Tarnmoss 1004
  xdotool key Down Return
  exit_xy=$(probe center Tarnmoss 1002)
  next_xy=$(probe center Tarnmoss 1007)
  run_over() {
    # shellcheck disable=SC2086  # "x y" are two arguments
    xdotool mousemove $exit_xy click 1
    sleep 0.1
    shown Request
  }
  if [ "${1:-}" = watched ]; then
    probe gaps Tarnmoss 3003 1009 >"$work/gaps" &
    watcher=$!
  fi
  # shellcheck disable=SC2086
  xdotool mousemove $next_xy click 1
  start=$(now)
  poll 3600 run_over || fail "the wizard's run did not end"
  if [ -n "$watcher" ]; then
    wait "$watcher" || fail "the log could not be watched"
    cut -d' ' -f2 "$work/gaps"
  else
    calc "$(now) - $start"
  fi
  log_start=$(probe text Tarnmoss 3003 | head -n1)
  [ "$log_start" = "Starting deleting of temporary files:" ] || fail "the wizard ran \"$log_start\""
  xdotool windowfocus "$(find_window Request)"
  click Request 6
  poll 30 ended || fail "the wizard did not end"
  pid=""
}

# Other work on the machine slows single runs unevenly: the best of a few runs of each counts.
runs=${BENCH_RUNS:-3}
cli_seconds=1e9 wizard_seconds=1e9
for ((run = 1; run <= runs; run++)); do
  cli_now=$(cli_run)
  wizard_now=$(wizard_run)
  echo "run $run: tarnmoss-cli $cli_now s, wizard $wizard_now s"
  cli_seconds=$(min "$cli_seconds" "$cli_now")
  wizard_seconds=$(min "$wizard_seconds" "$wizard_now")
done

longest_gap=$(wizard_run watched)

ratio=$(calc "$wizard_seconds / $cli_seconds")
printf 'tarnmoss-cli clean: %.1f s\nwizard cleaning run: %.1f s\nratio: %.2f (limit %s)\n' \
  "$cli_seconds" "$wizard_seconds" "$ratio" "$limit"
printf 'longest time the log stood still during a run: %d ms (limit %d)\n' \
  "$longest_gap" "$gap_limit"
[ "$(calc "$ratio <= $limit")" = 1 ] || fail "the wizard is more than $limit times slower"
[ "$longest_gap" -le "$gap_limit" ] || fail "the log stood still for more than $gap_limit ms"
