#!/usr/bin/env bash
# The wizard's cleaning run against tarnmoss-cli's over the same tree of 100,000 folders, under
# Wine on a virtual display. The wizard is driven from outside as a user would: folder typed,
# cleaning picked, Next; the run is over when Exit answers again. Prints both times and their
# ratio; fails when the wizard takes more than 1.5 times what the command line does.
# Usage: bench/wizard-bench.sh [FOLDERS]   (run under xvfb-run, after a win64 build)
set -euo pipefail
cd "$(dirname "$0")/.."
folders=${1:-100000}
build=$PWD/build/win64
cli=${TARNMOSS_CLI:-$build/tarnmoss-cli.exe}
exe=$build/Tarnmoss.exe
probe_exe=$build/tests/wizard/window_probe.exe
prefix=$build/wineprefix
limit=1.5
# shellcheck source=../tests/wizard/outside_driver.sh
source tests/wizard/outside_driver.sh
[ -n "${DISPLAY:-}" ] || fail "no X display: run the benchmark under xvfb-run"
for file in "$cli" "$exe" "$probe_exe"; do [ -f "$file" ] || fail "$file is missing: build win64 first"; done

work=$(mktemp -d /tmp/tarnmoss-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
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
# The command line: its start-up is measured apart and left out, like the wizard's.
"$wine_run" "$prefix" "$cli" --help >/dev/null
start=$(now); "$wine_run" "$prefix" "$cli" --help >/dev/null; startup=$(calc "$(now) - $start")
start=$(now); "$wine_run" "$prefix" "$cli" clean "$wine_tree" >"$work/cli.log"; end=$(now)
cli_seconds=$(calc "$end - $start - $startup")

start_tarnmoss
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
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
# shellcheck disable=SC2086
xdotool mousemove $next_xy click 1
start=$(now)
poll 3600 run_over || fail "the wizard's run did not end"
wizard_seconds=$(calc "$(now) - $start")
log_start=$(probe text Tarnmoss 3003 | head -n1)
[ "$log_start" = "Starting deleting of temporary files:" ] || fail "the wizard ran \"$log_start\""
xdotool windowfocus "$(find_window Request)"
click Request 6
poll 30 ended || fail "the wizard did not end"

ratio=$(calc "$wizard_seconds / $cli_seconds")
printf 'tarnmoss-cli clean: %.1f s\nwizard cleaning run: %.1f s\nratio: %.2f (limit %s)\n' \
  "$cli_seconds" "$wizard_seconds" "$ratio" "$limit"
[ "$(calc "$ratio <= $limit")" = 1 ] || fail "the wizard is more than $limit times slower"
