#!/usr/bin/env bash
# Two builds of tarnmoss-cli.exe against each other under Wine, on one synthetic working copy
# in one run: cleaning (the temporary files made anew before each), rebinding (every Root
# moved to the other binding each time) and rebinding that only reads, the two builds taking turns, the first of each pair
# alternating. Each time is a whole process from the shell, Wine's start-up included; that
# start-up alone is measured the same way (--help), for reading the difference. Prints the
# medians and NEW over OLD (the median of the pairs' ratios); exits 1 when NEW is slower.
# Usage: bench/wine-layer-bench.sh OLD_EXE NEW_EXE
#        (LEAVES=10: 400 x 10 leaf folders, about 50,000 entries; RUNS=5: pairs;
#         PREFIX=build/win64/wineprefix: the Wine prefix, made on first use)
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 OLD_EXE NEW_EXE" >&2; exit 2; }
exe_old=$(realpath "$1")
exe_new=$(realpath "$2")
cd "$(dirname "$0")/.."
# shellcheck source=bench/common.sh
source bench/common.sh
leaves=${LEAVES:-10}
runs=${RUNS:-5}
prefix=${PREFIX:-$PWD/build/win64/wineprefix}
wine_run=$PWD/scripts/wine-run

make_bench_tree "$leaves"
wine_tree="Z:${tree//\//\\}"
echo "$(find "$tree" | wc -l) entries, $(wc -l <"$tree.temps") temporary files"

exe_of() { if [ "$1" = old ]; then echo "$exe_old"; else echo "$exe_new"; fi; }

# Runs one build under Wine and adds its wall time in nanoseconds to the named list.
timed() { timed_into "$1" /dev/null "$wine_run" "$prefix" "${@:2}"; }

startup_turn() { timed "startup_$1" "$(exe_of "$1")" --help; }

clean_turn() {
  restore_temps "$tree"
  timed "clean_$1" "$(exe_of "$1")" clean "$wine_tree"
  check_cleaned "$tree" "$1"
}

current=$old
rebind_turn() {
  local target=$new
  [ "$current" = "$new" ] && target=$old
  timed "rebind_$1" "$(exe_of "$1")" rebind "$wine_tree" "$target"
  current=$target
  check_rebound "$tree" "$leaves" "$current" "$1"
}

# Reading alone: the chosen folder's own Root names a binding that no other Root holds, so
# every other Root is read, compared and left as it is: the file layer without the writes.
odd=":local:/srv/elsewhere"
read_turn() {
  timed "read_$1" "$(exe_of "$1")" rebind "$wine_tree" "$odd"
  check_rebound "$tree" "$leaves" "$current" "$1"
}

# The prefix made and Wine's files in the page cache before anything counts.
"$wine_run" "$prefix" "$exe_old" --help >/dev/null
"$wine_run" "$prefix" "$exe_new" --help >/dev/null
# shellcheck disable=SC2034  # filled and read through namerefs
startup_old=() startup_new=() clean_old=() clean_new=() rebind_old=() rebind_new=()
# shellcheck disable=SC2034  # filled and read through namerefs
read_old=() read_new=()
rounds "$runs" startup_turn old new
rounds "$runs" clean_turn old new
rounds "$runs" rebind_turn old new
printf '%s\n' "$odd" >"$tree/CVS/Root"
rounds "$runs" read_turn old new

echo
echo "Medians of $runs runs each (old: $1, new: $2):"
for operation in startup clean rebind read; do
  show_times "$operation, old" "${operation}_old"
  show_times "$operation, new" "${operation}_new"
done
echo
echo "New over old (the median of the pairs' ratios):"
show_rounds "start-up (--help)" startup_new startup_old
judge_rounds "clean" "<=" 1.00 clean_new clean_old
judge_rounds "rebind" "<=" 1.00 rebind_new rebind_old
judge_rounds "rebind, reading only" "<=" 1.00 read_new read_old
conclude
