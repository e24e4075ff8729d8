#!/usr/bin/env bash
# Times tarnmoss-cli against the floor walker (bench/floor_walker.c: the same file operations
# with nothing else) and against the plain tools a user would reach for, in one run on one
# synthetic working copy, and with its threads against --jobs 1 (on a warm cache they must
# cost nothing): in each round the commands of an operation take turns, and each ratio is the
# median of the rounds' ratios, so that a drift of the machine's speed hits both sides of it.
# Then tarnmoss-cli's peak memory on two tree sizes, and with threads over without, and the
# walk through a chain of 19,000 folders and through wide folders with threads against --jobs 1.
# Every log goes to /dev/null. Prints each ratio with its limit; exits 1 when one fails.
# Usage: bench/run.sh    (LEAVES=25: 400 x 25 leaf folders, about 115,000 entries;
#                         RUNS=5: rounds, each command timed once in each;
#                         TMPDIR=/dev/shm: the tree in memory, without the disk's writeback,
#                         which dominates rebinding on a disk and varies with other work on it)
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

make_bench_tree "$leaves"
echo "$(find "$tree" | wc -l) entries, $(find "$tree" -type d -not -name CVS | wc -l) folders" \
  "with CVS/Root, $(wc -l <"$tree.temps") temporary files"

# Runs a command under measure and adds its time in nanoseconds to the named list, its peak
# memory in KiB to the list of that name and "_kib".
timed() {
  local -n times=$1 peaks=$1_kib
  shift
  local report
  report=$("$measure" "$@") || { echo "failed: $*" >&2; exit 1; }
  times+=("${report%% *}")
  peaks+=("${report##* }")
}

# One cleaning run: each deletes the same temporary files, made anew.
clean_turn() {
  restore_temps "$tree"
  case $1 in
    ours) timed clean_ours "$cli" clean "$tree" ;;
    ours_1) timed clean_ours_1 "$cli" clean --jobs 1 "$tree" ;;
    floor) timed clean_floor "$floor" clean "$tree" ;;
    peer) timed clean_peer bfs "$tree" -name '.#.*' -type f -delete ;;
  esac
  check_cleaned "$tree" "$1"
}

# One rebinding run: each moves every Root file between the old binding and the other one, so
# each has the same work, timed into the lists named by `times`.
current=$old
other=$new
times=rebind
rebind_turn() {
  local target=$other line
  [ "$current" = "$other" ] && target=$old
  case $1 in
    untimed) "$cli" rebind "$tree" "$target" >/dev/null ;;
    ours) timed "${times}_ours" "$cli" rebind "$tree" "$target" ;;
    ours_1) timed "${times}_ours_1" "$cli" rebind --jobs 1 "$tree" "$target" ;;
    floor)
      # The whole first line as the files hold it: with a line end, or without once rewritten.
      line=$(cat "$tree/CVS/Root"; echo .)
      timed "${times}_floor" "$floor" rebind "$tree" "${line%.}" "$target" ;;
    peer)
      # shellcheck disable=SC2016  # expanded by the inner shell
      timed "${times}_peer" bash -c \
        'find "$1" -path "*/CVS/Root" -print0 | xargs -0 sed -i "s|$2|$3|"' \
        _ "$tree" "$current" "$target" ;;
  esac
  current=$target
  check_rebound "$tree" "$leaves" "$current" "$1"
}

# shellcheck disable=SC2034  # filled and read through namerefs
{
  clean_ours=() clean_floor=() clean_peer=() rebind_ours=() rebind_floor=() rebind_peer=()
  clean_ours_1=() rebind_ours_1=()
  clean_ours_kib=() clean_floor_kib=() clean_peer_kib=() clean_ours_1_kib=()
  rebind_ours_kib=() rebind_floor_kib=() rebind_peer_kib=() rebind_ours_1_kib=()
  small_clean=() small_rebind=() small_clean_kib=() small_rebind_kib=()
}
rounds "$runs" clean_turn ours ours_1 floor peer
rounds "$runs" rebind_turn ours ours_1 floor peer
# The same against the floor to another server on the same repository path: beyond the
# floor, a rebinding to another path also reads each working copy's Repository.
[ "$current" = "$old" ] || rebind_turn untimed
# shellcheck disable=SC2034  # filled and read through namerefs
{ same_ours=() same_floor=() same_ours_kib=() same_floor_kib=(); }
other=":ext:developer@cvs.example.net:${old##*:}" times=same
rounds "$runs" rebind_turn ours floor
echo
echo "Medians of $runs runs each:"
show_times "tarnmoss-cli clean" clean_ours
show_times "tarnmoss-cli clean --jobs 1" clean_ours_1
show_times "floor_walker clean" clean_floor
show_times "bfs -name '.#.*' -type f -delete" clean_peer
show_times "tarnmoss-cli rebind" rebind_ours
show_times "tarnmoss-cli rebind --jobs 1" rebind_ours_1
show_times "floor_walker rebind" rebind_floor
show_times "find -path '*/CVS/Root' | xargs sed -i" rebind_peer
show_times "tarnmoss-cli rebind, same path" same_ours
show_times "floor_walker rebind, same path" same_floor

# Peak memory must not grow with the tree: the same runs on a tree of a fifth of the leaves.
small=$work/small
bench/make_tree.sh "$small" "$(((leaves + 4) / 5))" "$old"
small_target=$new
for ((run = 0; run < runs; run++)); do
  restore_temps "$small"
  timed small_clean "$cli" clean "$small"
  timed small_rebind "$cli" rebind "$small" "$small_target"
  if [ "$small_target" = "$new" ]; then small_target=$old; else small_target=$new; fi
done
echo
echo "Peak memory of tarnmoss-cli, median of $runs runs (KiB):"
peak_row() {
  local -n clean_kib=$2 rebind_kib=$3
  printf '  %7d entries: clean %s, rebind %s\n' "$(find "$1" | wc -l)" \
    "$(median "${clean_kib[@]}")" "$(median "${rebind_kib[@]}")"
}
peak_row "$small" small_clean_kib small_rebind_kib
peak_row "$tree" clean_ours_kib rebind_ours_kib
printf '  %7s          --jobs 1: clean %s, rebind %s\n' "" "$(median "${clean_ours_1_kib[@]}")" \
  "$(median "${rebind_ours_1_kib[@]}")"

# Memory linear in depth: one chain of 19,000 folders, each holding the next (the walk holds a
# descriptor per level, and machines here allow 20,000).
chain=$work/chain
mkdir -p "$chain"
python3 -c '
import os, sys
fd = os.open(sys.argv[1], os.O_RDONLY)
for _ in range(19000):
    os.mkdir("d", dir_fd=fd)
    below = os.open("d", os.O_RDONLY, dir_fd=fd)
    os.close(fd)
    fd = below
' "$chain"
timed chain_clean "$cli" clean "$chain"
printf '  chain of 19,000 folders: clean %s\n' "${chain_clean_kib[0]}"

# Threads in a chain, where each folder holds one other and nothing can be done ahead, must
# cost little: the runs that change nothing, with the default threads, with --jobs 16 and
# with --jobs 1.
chain_turn() {
  local jobs=()
  case $1 in
    16) jobs=(--jobs 16) ;;
    1) jobs=(--jobs 1) ;;
  esac
  timed "chain_dry_$1" "$cli" clean --dry-run "${jobs[@]}" "$chain"
  timed "chain_survey_$1" "$cli" survey "${jobs[@]}" "$chain"
}
# shellcheck disable=SC2034  # filled and read through namerefs
{
  chain_dry_default=() chain_dry_16=() chain_dry_1=()
  chain_survey_default=() chain_survey_16=() chain_survey_1=()
}
rounds "$runs" chain_turn default 16 1
echo
echo "The chain of 19,000 folders, medians of $runs runs each:"
show_times "tarnmoss-cli clean --dry-run" chain_dry_default
show_times "tarnmoss-cli clean --dry-run --jobs 16" chain_dry_16
show_times "tarnmoss-cli clean --dry-run --jobs 1" chain_dry_1
show_times "tarnmoss-cli survey" chain_survey_default
show_times "tarnmoss-cli survey --jobs 16" chain_survey_16
show_times "tarnmoss-cli survey --jobs 1" chain_survey_1

# Width: one folder of 40,000 empty subfolders, where every listing is quick and threads have
# the most to hand over, and one of 200,000, whose peak memory with threads must be the walk
# alone's: the work ahead is given a few subfolders at a time.
wide=$work/wide
wider=$work/wider
python3 -c '
import os, sys
for folder, count in ((sys.argv[1], 40000), (sys.argv[2], 200000)):
    os.mkdir(folder)
    for i in range(count):
        os.mkdir(os.path.join(folder, "s%d" % i))
' "$wide" "$wider"
wide_turn() {
  case $1 in
    256) timed wide_dry_256 "$cli" clean --dry-run --jobs 256 "$wide" ;;
    1) timed wide_dry_1 "$cli" clean --dry-run --jobs 1 "$wide" ;;
  esac
}
wider_turn() { timed "wider_dry_$1" "$cli" clean --dry-run --jobs "$1" "$wider"; }
# shellcheck disable=SC2034  # filled and read through namerefs
{
  wide_dry_256=() wide_dry_1=() wide_dry_256_kib=() wide_dry_1_kib=()
  wider_dry_16=() wider_dry_1=() wider_dry_16_kib=() wider_dry_1_kib=()
}
rounds "$runs" wide_turn 256 1
rounds "$runs" wider_turn 16 1
echo
echo "A folder of 40,000 subfolders, and one of 200,000, medians of $runs runs each:"
show_times "tarnmoss-cli clean --dry-run --jobs 256" wide_dry_256
show_times "tarnmoss-cli clean --dry-run --jobs 1" wide_dry_1
printf '  200,000 subfolders, peak KiB: --jobs 16 %s, --jobs 1 %s\n' \
  "$(median "${wider_dry_16_kib[@]}")" "$(median "${wider_dry_1_kib[@]}")"

# Judges the median peak of one list over that of another.
judge_peaks() {  # WHAT LIMIT NUMERATORS DENOMINATORS
  local -n numerator=$3 denominator=$4
  judge "$1" "$(awk -v a="$(median "${numerator[@]}")" -v b="$(median "${denominator[@]}")" \
    'BEGIN { print a / b }')" "<=" "$2"
}

echo
echo "Limits (tarnmoss-cli over the other; time: the median of the rounds' ratios):"
judge_rounds "clean: over bfs -delete" "<=" 1.00 clean_ours clean_peer
judge_rounds "clean: over floor_walker" "<=" 1.10 clean_ours clean_floor
judge_rounds "rebind: over find | xargs sed -i" "<" 1.00 rebind_ours rebind_peer
judge_rounds "rebind: over floor_walker" "<=" 1.25 rebind_ours rebind_floor
show_rounds "rebind, same path: over floor_walker" same_ours same_floor
# The threads beside the walk, where they do not pay, cost nothing; where they do, the work
# they do ahead is bounded.
judge_rounds "clean: over --jobs 1" "<=" 1.05 clean_ours clean_ours_1
judge_rounds "rebind: over --jobs 1" "<=" 1.05 rebind_ours rebind_ours_1
judge_peaks "clean: peak memory, large tree over small" 1.10 clean_ours_kib small_clean_kib
judge_peaks "rebind: peak memory, large tree over small" 1.10 rebind_ours_kib small_rebind_kib
judge_peaks "clean: peak memory over --jobs 1" 2.00 clean_ours_kib clean_ours_1_kib
judge_peaks "rebind: peak memory over --jobs 1" 2.00 rebind_ours_kib rebind_ours_1_kib
judge_rounds "chain: clean --dry-run over --jobs 1" "<=" 1.20 chain_dry_default chain_dry_1
judge_rounds "chain: --jobs 16 clean --dry-run over 1" "<=" 1.20 chain_dry_16 chain_dry_1
judge_rounds "chain: survey over --jobs 1" "<=" 1.20 chain_survey_default chain_survey_1
judge_rounds "chain: --jobs 16 survey over --jobs 1" "<=" 1.20 chain_survey_16 chain_survey_1
judge_rounds "wide: --jobs 256 clean --dry-run over 1" "<=" 1.20 wide_dry_256 wide_dry_1
judge_peaks "wide: --jobs 16 peak memory over --jobs 1" 1.25 wider_dry_16_kib wider_dry_1_kib
judge "clean: peak MiB, chain of 19,000 folders" \
  "$(awk -v k="${chain_clean_kib[0]}" 'BEGIN { print k / 1024 }')" "<" 64
conclude
