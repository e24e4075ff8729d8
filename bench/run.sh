#!/usr/bin/env bash
# Times tarnmoss-cli against the floor walker (bench/floor_walker.c: the same file operations
# with nothing else) and against the plain tools a user would reach for, in one run on one
# synthetic working copy: in each round the three commands of an operation take turns, and
# each ratio is the median of the rounds' ratios, so that a drift of the machine's speed hits
# both sides of it. Then tarnmoss-cli's peak memory on two tree sizes. Every log goes to
# /dev/null. Prints each ratio with its limit; exits 1 when one fails.
# Usage: bench/run.sh    (LEAVES=25: 400 x 25 leaf folders, about 115,000 entries;
#                         RUNS=5: rounds, each command timed once in each)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/common.sh
source bench/common.sh
leaves=${LEAVES:-25}
runs=${RUNS:-5}

command -v bfs >/dev/null || { echo "bfs is missing: run scripts/install-deps.sh" >&2; exit 1; }
cmake --preset native-release >/dev/null
cmake --build --preset native-release -j2 --target tarnmoss-cli floor_walker bench-measure \
  >/dev/null
cli=$PWD/build/native-release/tarnmoss-cli
floor=$PWD/build/native-release/floor_walker
measure=$PWD/build/native-release/bench-measure

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
old=":pserver:anonymous@cvs.example.org:/cvsroot/proj"
new=":ext:developer@cvs.example.net:/srv/cvs/proj"

echo "Making the working copy..."
tree=$work/tree
bench/make_tree.sh "$tree" "$leaves" "$old"
echo "$(find "$tree" | wc -l) entries, $(find "$tree" -type d -not -name CVS | wc -l) folders" \
  "with CVS/Root, $(wc -l <"$tree.temps") temporary files"

# Runs a command under measure and adds its time in nanoseconds to the named list.
timed() {
  local -n times=$1
  shift
  local report
  report=$("$measure" "$@") || { echo "failed: $*" >&2; exit 1; }
  times+=("${report%% *}")
}

# One cleaning run: each deletes the same temporary files, made anew.
clean_turn() {
  restore_temps "$tree"
  case $1 in
    ours) timed clean_ours "$cli" clean "$tree" ;;
    floor) timed clean_floor "$floor" clean "$tree" ;;
    peer) timed clean_peer bfs "$tree" -name '.#.*' -type f -delete ;;
  esac
  check_cleaned "$tree" "$1"
}

# One rebinding run: each moves every Root file to the other binding, so each has the same work.
current=$old
rebind_turn() {
  local target=$new line
  [ "$current" = "$new" ] && target=$old
  case $1 in
    ours) timed rebind_ours "$cli" rebind "$tree" "$target" ;;
    floor)
      # The whole first line as the files hold it: with a line end, or without once rewritten.
      line=$(cat "$tree/CVS/Root"; echo .)
      timed rebind_floor "$floor" rebind "$tree" "${line%.}" "$target" ;;
    peer)
      # shellcheck disable=SC2016  # expanded by the inner shell
      timed rebind_peer bash -c \
        'find "$1" -path "*/CVS/Root" -print0 | xargs -0 sed -i "s|$2|$3|"' \
        _ "$tree" "$current" "$target" ;;
  esac
  current=$target
  check_rebound "$tree" "$leaves" "$current" "$1"
}

# shellcheck disable=SC2034  # filled and read through namerefs
clean_ours=() clean_floor=() clean_peer=() rebind_ours=() rebind_floor=() rebind_peer=()
rounds "$runs" clean_turn ours floor peer
rounds "$runs" rebind_turn ours floor peer
echo
echo "Medians of $runs runs each:"
show_times "tarnmoss-cli clean" clean_ours
show_times "floor_walker clean" clean_floor
show_times "bfs -name '.#.*' -type f -delete" clean_peer
show_times "tarnmoss-cli rebind" rebind_ours
show_times "floor_walker rebind" rebind_floor
show_times "find -path '*/CVS/Root' | xargs sed -i" rebind_peer

# Peak memory must not grow with the tree: compare with a tree of a fifth of the leaves.
small=$work/small
bench/make_tree.sh "$small" "$(((leaves + 4) / 5))" "$old"
restore_temps "$tree"
echo
echo "Peak memory of tarnmoss-cli (KiB):"
declare -A peak
for size in small tree; do
  folder=${!size}
  peak[clean_$size]=$("$measure" "$cli" clean "$folder" | cut -d' ' -f2)
  peak[rebind_$size]=$("$measure" "$cli" rebind "$folder" "$new" | cut -d' ' -f2)
  printf '  %7d entries: clean %s, rebind %s\n' "$(find "$folder" | wc -l)" \
    "${peak[clean_$size]}" "${peak[rebind_$size]}"
done

echo
echo "Limits (tarnmoss-cli over the other; time: the median of the rounds' ratios):"
judge "clean: over bfs -delete" "$(ratio_of clean_ours clean_peer)" "<=" 1.00
judge "clean: over floor_walker" "$(ratio_of clean_ours clean_floor)" "<=" 1.10
judge "rebind: over find | xargs sed -i" "$(ratio_of rebind_ours rebind_peer)" "<" 1.00
judge "rebind: over floor_walker" "$(ratio_of rebind_ours rebind_floor)" "<=" 1.25
for operation in clean rebind; do
  growth=$(awk -v a="${peak[${operation}_tree]}" -v b="${peak[${operation}_small]}" \
    'BEGIN { print a / b }')
  judge "$operation: peak memory, large tree over small" "$growth" "<=" 1.10
done
conclude
