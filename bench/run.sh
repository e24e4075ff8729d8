#!/usr/bin/env bash
# Times tarnmoss-cli against the plain tools a user would reach for, in one run on one
# synthetic working copy, the two alternating, and prints the medians and their ratios; then
# tarnmoss-cli's peak memory on two tree sizes. Every log goes to /dev/null.
# Usage: bench/run.sh    (LEAVES=25: 400 x 25 leaf folders, about 115,000 entries;
#                         RUNS=5: timed runs per command)
set -euo pipefail
cd "$(dirname "$0")/.."
leaves=${LEAVES:-25}
runs=${RUNS:-5}

cmake --preset native-release >/dev/null
cmake --build --preset native-release -j2 --target tarnmoss-cli >/dev/null
cli=$PWD/build/native-release/tarnmoss-cli
measure=$PWD/build/native-release/bench-measure
c++ -std=c++17 -O2 -Wall -Wextra -Werror bench/measure.cpp -o "$measure"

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

restore_temps() { xargs -d '\n' -a "$tree.temps" touch; }

# One cleaning run of ours or the peer's: both delete the same temporary files, made anew.
clean_turn() {
  restore_temps
  if [ "$1" = ours ]; then
    timed clean_ours "$cli" clean "$tree"
  else
    timed clean_peer find "$tree" -name '.#.*' -type f -delete
  fi
  local left
  left=$(xargs -d '\n' -a "$tree.temps" ls 2>/dev/null | wc -l) || true
  [ "$left" -eq 0 ] || { echo "$1 left $left temporary files" >&2; exit 1; }
}

# One rebinding run: each moves every Root file to the other binding, so each has the same work.
current=$old
rebind_turn() {
  local target=$new
  [ "$current" = "$new" ] && target=$old
  if [ "$1" = ours ]; then
    timed rebind_ours "$cli" rebind "$tree" "$target"
  else
    timed rebind_peer bash -c 'find "$1" -path "*/CVS/Root" -print0 | xargs -0 sed -i "s|$2|$3|"' \
      _ "$tree" "$current" "$target"
  fi
  current=$target
  [ "$(head -n 1 "$tree/module20/dir20/leaf$leaves/CVS/Root")" = "$current" ] ||
    { echo "$1 did not rebind" >&2; exit 1; }
}

# Ours goes first in every other run, so neither always meets the cache the other left.
alternate() {
  local run
  for ((run = 0; run < runs; run++)); do
    if ((run % 2 == 0)); then "$1" ours; "$1" peer; else "$1" peer; "$1" ours; fi
  done
}

median() { printf '%s\n' "$@" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }

report() {
  local name=$1 peer=$2 ours_ns peer_ns
  local -n ours_times=$3 peer_times=$4
  ours_ns=$(median "${ours_times[@]}")
  peer_ns=$(median "${peer_times[@]}")
  awk -v name="$name" -v peer="$peer" -v a="$ours_ns" -v b="$peer_ns" 'BEGIN {
    printf "%-7s tarnmoss-cli %6.0f ms   %-38s %6.0f ms   ratio %.2f\n", name, a / 1e6, peer, b / 1e6, a / b }'
  printf '        all runs (ms): ours%s; peer%s\n' "$(in_ms "${ours_times[@]}")" "$(in_ms "${peer_times[@]}")"
}

in_ms() { printf ' %s' "$@" | awk '{ for (i = 1; i <= NF; i++) printf " %.0f", $i / 1e6 }'; }

clean_ours=() clean_peer=() rebind_ours=() rebind_peer=()
alternate clean_turn
alternate rebind_turn
echo
echo "Medians of $runs runs each:"
report clean "find -name '.#.*' -type f -delete" clean_ours clean_peer
report rebind "find -path '*/CVS/Root' | xargs sed -i" rebind_ours rebind_peer

# Peak memory must not grow with the tree: compare with a tree of a fifth of the leaves.
small=$work/small
bench/make_tree.sh "$small" "$(((leaves + 4) / 5))" "$old"
restore_temps
echo
echo "Peak memory of tarnmoss-cli (KiB):"
for folder in "$small" "$tree"; do
  printf '  %7d entries: clean %s, rebind %s\n' "$(find "$folder" | wc -l)" \
    "$("$measure" "$cli" clean "$folder" | cut -d' ' -f2)" \
    "$("$measure" "$cli" rebind "$folder" "$new" | cut -d' ' -f2)"
done
