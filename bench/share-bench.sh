#!/usr/bin/env bash
# shellcheck disable=SC2317  # the turns are called through rounds
# Times tarnmoss-cli's walk where the file system is slow to answer: on a network share (a
# working copy served through bench/delay_fs.py, which answers every request after a fixed
# delay) and on a local disk whose caches are cold. Every run starts cold: the kernel's caches
# are dropped, then the program is loaded again by a run that touches no tree. In each round
# the commands of an operation take turns; each ratio is the median of the rounds' ratios.
#   On the share: clean --dry-run, rebind --dry-run and survey with the default threads against
#   --jobs 1; clean against fd finding the same temporary files (its default threads, -j16),
#   bfs and find; rebind and survey against fd -j16 finding the Root files that hold the
#   binding, each read by grep: the rebinding to another server on the same repository path,
#   which reads what fd and grep read, in every round, and the one to another path, which also
#   reads each working copy's Repository to say whether it would move, shown beside it. The real
#   clean and rebind, each on a fresh copy of the tree, against --jobs 1 and against the peer a
#   user would run: fd -j16 ... -X rm, and find | xargs -0 -P16 sed -i. Under Wine, the Windows
#   build's clean --dry-run on the same share as a Z: path, against --jobs 1.
#   On the local disk: clean --dry-run against fd -j8 (in every round) and against --jobs 1.
# Each run's output is checked against what the tree holds, so that a broken run cannot pass
# for a fast one. Prints each ratio with its limit; exits 1 when one fails.
# Usage: bench/share-bench.sh   (as root, after scripts/install-deps.sh --bench;
#          SHARE_LEAVES=1: the share's tree, 400 x 1 leaf folders, about 9,000 entries;
#          LOCAL_LEAVES=22: the disk's tree, 400 x 22 leaf folders, about 100,000 entries;
#          DELAY_MS=1: the share's delay per request; RUNS=3: rounds;
#          TMPDIR=/tmp: where the disk's tree is made, which must be on a disk;
#          WINE=0: leaves out the Wine part; PREFIX=build/win64/wineprefix: the Wine prefix)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/common.sh
source bench/common.sh
share_leaves=${SHARE_LEAVES:-1}
local_leaves=${LOCAL_LEAVES:-22}
delay_ms=${DELAY_MS:-1}
runs=${RUNS:-3}
wine=${WINE:-1}
prefix=${PREFIX:-$PWD/build/win64/wineprefix}
wine_run=$PWD/scripts/wine-run

[ "$(id -u)" -eq 0 ] ||
  { echo "run as root: the share is mounted and the kernel's caches dropped" >&2; exit 1; }
for tool in fdfind bfs fusermount3; do
  command -v "$tool" >/dev/null ||
    { echo "$tool is missing: run scripts/install-deps.sh --bench" >&2; exit 1; }
done
/usr/bin/python3 -c 'import fusepy' 2>/dev/null ||
  { echo "python3-fusepy is missing: run scripts/install-deps.sh --bench" >&2; exit 1; }

cmake --preset native-release >/dev/null
cmake --build --preset native-release -j2 --target tarnmoss-cli >/dev/null
cli=$PWD/build/native-release/tarnmoss-cli
exe=$PWD/build/win64/tarnmoss-cli.exe
if [ "$wine" = 1 ]; then
  cmake --preset win64 >/dev/null
  cmake --build --preset win64 -j2 --target tarnmoss-cli >/dev/null
fi

# Serves SOURCE at MOUNTPOINT through the delaying file system until the script ends.
mount_share() {  # SOURCE MOUNTPOINT
  local daemon
  mkdir "$2"
  /usr/bin/python3 bench/delay_fs.py "$1" "$2" "$delay_ms" &
  daemon=$!
  at_exit "umount $(printf '%q' "$2") || umount -l $(printf '%q' "$2"); wait $daemon"
  until mountpoint -q "$2"; do
    kill -0 "$daemon" 2>/dev/null || { echo "the delaying file system did not start" >&2; exit 1; }
    sleep 0.1
  done
}

# What a run must name, sorted: the paths of a tree's temporary files (clean) and of its Root
# files (rebind, all holding the binding), as seen through FOLDER; NAME.clean and NAME.rebind.
expect() {  # TREE FOLDER NAME
  local temps root_files
  mapfile -t temps <"$1.temps"
  mapfile -t root_files < <(find "$1" -path '*/CVS/Root')
  printf '%s\n' "${temps[@]/#"$1"/"$2"}" | sort >"$3.clean"
  printf '%s\n' "${root_files[@]/#"$1"/"$2"}" | sort >"$3.rebind"
}

# Local tree first: its making writes much, which must be on the disk before a share run.
make_bench_tree "$local_leaves"
# Another server for the same repository: no Repository path moves.
same_path=":ext:developer@cvs.example.net:${old##*:}"
expect "$tree" "$tree" "$work/local"
TMPDIR=/dev/shm make_scratch share_work tarnmoss-share
# The share's own side in memory: no cache drop slows it, so the delay is what it costs.
# shellcheck disable=SC2154  # set by make_scratch
source_tree=$share_work/source
bench/make_tree.sh "$source_tree" "$share_leaves" "$old"
# The real runs change the tree: each starts from a fresh copy of this one.
pristine=$share_work/pristine
cp -a "$source_tree" "$pristine"
share=$share_work/share
mount_share "$source_tree" "$share"
expect "$source_tree" "$share" "$work/share"
roots=$(wc -l <"$work/share.rebind")
sync
out=$work/out
echo "Share: $(find "$share" | wc -l) entries, $roots folders with CVS/Root," \
  "$(wc -l <"$work/share.clean") temporary files, $delay_ms ms a request"
echo "Local disk: $(find "$tree" | wc -l) entries, $(wc -l <"$work/local.clean") temporary files"

# The command of one contender over FOLDER in the array argv, and in loader one that loads
# the same program without touching a tree. Contenders: ours, ours_1 (--jobs 1), fd, fd_8,
# fd_16 (-j8, -j16), bfs, find, xargs_16 (-P16), wine, wine_1. Operations: clean, rebind,
# server (a rebinding that keeps the repository path) and survey change nothing; realclean and
# realrebind are the real runs.
contender() {  # OPERATION WHO FOLDER
  local operation=$1 who=$2 folder=$3 jobs=()
  case $who in
    *_1) jobs=(--jobs 1) ;;
    fd_*) jobs=(-j "${who#fd_}") ;;
    xargs_*) jobs=(-P "${who#xargs_}") ;;
  esac
  case $who in
    ours*) loader=("$cli" --version) ;;
    wine*) loader=("$wine_run" "$prefix" "$exe" --help) ;;
    fd*) loader=(fdfind --version) ;;
    xargs*) loader=(xargs --version) ;;
    *) loader=("$who" --version) ;;
  esac
  case $operation:$who in
    clean:ours*) argv=("$cli" clean "${jobs[@]}" --dry-run "$folder") ;;
    clean:wine*)
      argv=("$wine_run" "$prefix" "$exe" clean "${jobs[@]}" --dry-run "Z:${folder//\//\\}") ;;
    # Everything, hidden or ignored, no link followed: what clean looks at.
    clean:fd*) argv=(fdfind "${jobs[@]}" --hidden --no-ignore --type f --glob '.#.*' "$folder") ;;
    clean:bfs | clean:find) argv=("$who" "$folder" -name '.#.*' -type f) ;;
    rebind:ours*) argv=("$cli" rebind "${jobs[@]}" --dry-run "$folder" "$new") ;;
    server:ours*) argv=("$cli" rebind "${jobs[@]}" --dry-run "$folder" "$same_path") ;;
    # The Root files that hold the binding, each read by its own grep, as rebind reads them.
    rebind:fd* | server:fd* | survey:fd*)
      argv=(fdfind "${jobs[@]}" --hidden --no-ignore --type f --full-path --glob '**/CVS/Root'
        "$folder" --exec grep -lxF -- "$old") ;;
    survey:ours*) argv=("$cli" survey "${jobs[@]}" "$folder") ;;
    realclean:ours*) argv=("$cli" clean "${jobs[@]}" "$folder") ;;
    realclean:fd*)
      argv=(fdfind "${jobs[@]}" --hidden --no-ignore --type f --glob '.#.*' "$folder" -X rm) ;;
    realrebind:ours*) argv=("$cli" rebind "${jobs[@]}" "$folder" "$new") ;;
    # Each Root holding the binding rewritten, a new file moved over it, as rebind does; the
    # paths shared out so that all the seds work at once.
    realrebind:xargs*)
      # shellcheck disable=SC2016  # expanded by the inner shell
      argv=(bash -c 'find "$1" -path "*/CVS/Root" -print0 |
          xargs -0 "${@:5}" -n "$2" sed -i "s|^$3\$|$4|"'
        _ "$folder" $(((roots + ${who#xargs_} - 1) / ${who#xargs_})) "$old" "$new" "${jobs[@]}") ;;
  esac
}

# Fails unless a run's output names exactly the expected paths: the peers print one a line,
# tarnmoss-cli after "Would delete:" or "Would modify:" (under Wine as Z: paths, lines ending
# in CRLF).
check_paths() {  # WHO EXPECTED
  if [[ $1 == ours* || $1 == wine* ]]; then
    sed -n -e 's/\r$//' -e 's/^\tWould [a-z]*:\t//p' "$out" | sed -e 's/^Z://' -e 's|\\|/|g'
  else
    cat "$out"
  fi | sort | cmp -s - "$2" || { echo "$1 did not name what the tree holds:" >&2; exit 1; }
}

# One run from cold, timed into the list PLACE_OPERATION_WHO.
cold_run() {  # PLACE OPERATION WHO FOLDER
  contender "$2" "$3" "$4"
  sync
  echo 3 >/proc/sys/vm/drop_caches
  "${loader[@]}" >/dev/null
  timed_into "$1_$2_$3" "$out" "${argv[@]}"
}

share_clean_turn() { cold_run share clean "$1" "$share"; check_paths "$1" "$work/share.clean"; }
share_rebind_turn() { cold_run share rebind "$1" "$share"; check_paths "$1" "$work/share.rebind"; }
share_server_turn() { cold_run share server "$1" "$share"; check_paths "$1" "$work/share.rebind"; }
share_survey_turn() {
  cold_run share survey "$1" "$share"
  [[ $1 == fd* ]] && { check_paths "$1" "$work/share.rebind"; return; }
  # The first line: how many Root files hold the most frequent binding, here all of them.
  [ "$(head -n 1 "$out" | cut -f 1)" = "$roots" ] ||
    { echo "$1 surveyed other than $roots Root files" >&2; exit 1; }
}
local_clean_turn() { cold_run local clean "$1" "$tree"; check_paths "$1" "$work/local.clean"; }

# The share's tree as it was made, for a run that changes it.
renew_share() { find "$source_tree" -mindepth 1 -delete; cp -a "$pristine/." "$source_tree/"; }
share_realclean_turn() {
  renew_share
  cold_run share realclean "$1" "$share"
  check_cleaned "$source_tree" "$1"
}
share_realrebind_turn() {
  local rebound
  renew_share
  cold_run share realrebind "$1" "$share"
  rebound=$(find "$source_tree" -path '*/CVS/Root' -exec awk 'FNR == 1' {} + | grep -cxF -- "$new") ||
    true
  [ "$rebound" -eq "$roots" ] || { echo "$1 rebound $rebound of $roots Root files" >&2; exit 1; }
}

# shellcheck disable=SC2034  # filled and read through namerefs
{
  share_clean_ours=() share_clean_ours_1=() share_clean_fd=() share_clean_fd_16=()
  share_clean_bfs=() share_clean_find=() share_clean_wine=() share_clean_wine_1=()
  share_rebind_ours=() share_rebind_ours_1=() share_rebind_fd_16=()
  share_server_ours=() share_server_fd_16=()
  share_survey_ours=() share_survey_ours_1=() share_survey_fd_16=()
  share_realclean_ours=() share_realclean_ours_1=() share_realclean_fd_16=()
  share_realrebind_ours=() share_realrebind_ours_1=() share_realrebind_xargs_16=()
  local_clean_ours=() local_clean_ours_1=() local_clean_fd_8=()
}
echo "Timing $runs rounds..."
rounds "$runs" share_clean_turn ours ours_1 fd fd_16 bfs find
rounds "$runs" share_rebind_turn ours ours_1 fd_16
rounds "$runs" share_server_turn ours fd_16
rounds "$runs" share_survey_turn ours ours_1 fd_16
rounds "$runs" share_realclean_turn ours ours_1 fd_16
rounds "$runs" share_realrebind_turn ours ours_1 xargs_16
[ "$wine" != 1 ] || rounds "$runs" share_clean_turn wine wine_1
rounds "$runs" local_clean_turn ours ours_1 fd_8

echo
echo "Medians of $runs runs each, on the share:"
show_times "tarnmoss-cli clean --dry-run" share_clean_ours
show_times "tarnmoss-cli clean --jobs 1 --dry-run" share_clean_ours_1
show_times "fdfind (default threads)" share_clean_fd
show_times "fdfind -j16" share_clean_fd_16
show_times "bfs -name '.#.*' -type f" share_clean_bfs
show_times "find -name '.#.*' -type f" share_clean_find
show_times "tarnmoss-cli rebind --dry-run" share_rebind_ours
show_times "tarnmoss-cli rebind --jobs 1 --dry-run" share_rebind_ours_1
show_times "fdfind -j16 CVS/Root -x grep -lxF" share_rebind_fd_16
show_times "tarnmoss-cli rebind --dry-run, same path" share_server_ours
show_times "fdfind -j16 CVS/Root -x grep -lxF" share_server_fd_16
show_times "tarnmoss-cli survey" share_survey_ours
show_times "tarnmoss-cli survey --jobs 1" share_survey_ours_1
show_times "fdfind -j16 CVS/Root -x grep -lxF" share_survey_fd_16
show_times "tarnmoss-cli clean" share_realclean_ours
show_times "tarnmoss-cli clean --jobs 1" share_realclean_ours_1
show_times "fdfind -j16 -X rm" share_realclean_fd_16
show_times "tarnmoss-cli rebind" share_realrebind_ours
show_times "tarnmoss-cli rebind --jobs 1" share_realrebind_ours_1
show_times "find | xargs -0 -P16 sed -i" share_realrebind_xargs_16
if [ "$wine" = 1 ]; then
  show_times "tarnmoss-cli.exe clean --dry-run (Wine)" share_clean_wine
  show_times "tarnmoss-cli.exe clean --jobs 1 --dry-run" share_clean_wine_1
fi
echo "On the local disk, cold:"
show_times "tarnmoss-cli clean --dry-run" local_clean_ours
show_times "tarnmoss-cli clean --jobs 1 --dry-run" local_clean_ours_1
show_times "fdfind -j8" local_clean_fd_8

echo
echo "Ratios (the median of the rounds' ratios; the default threads over the other):"
echo "On the share:"
judge_rounds "clean: over --jobs 1" "<=" 0.333 share_clean_ours share_clean_ours_1
# The searches against the peer doing the same one: ahead in every round, not only the median.
judge_every_round "clean: over fd -j16" "<" 1.00 share_clean_ours share_clean_fd_16
judge_rounds "rebind: over --jobs 1" "<=" 0.333 share_rebind_ours share_rebind_ours_1
judge_every_round "rebind, same path: over fd -j16 | grep" "<" 1.00 share_server_ours \
  share_server_fd_16
judge_every_round "survey: over fd -j16 | grep" "<" 1.00 share_survey_ours share_survey_fd_16
# A rebinding to another path reads each working copy's Repository as well: the price of
# saying which would move.
show_rounds "rebind: over fd -j16 | grep" share_rebind_ours share_rebind_fd_16
show_rounds "rebind: over the same, same path" share_rebind_ours share_server_ours
judge_rounds "real clean: over --jobs 1" "<=" 0.20 share_realclean_ours share_realclean_ours_1
judge_rounds "real clean: over fd -j16 -X rm" "<" 1.00 share_realclean_ours share_realclean_fd_16
judge_rounds "real rebind: over --jobs 1" "<=" 0.20 share_realrebind_ours share_realrebind_ours_1
judge_rounds "real rebind: over find | xargs -P16 sed -i" "<" 1.00 share_realrebind_ours \
  share_realrebind_xargs_16
show_rounds "clean: over fd (default threads)" share_clean_ours share_clean_fd
show_rounds "clean: over bfs" share_clean_ours share_clean_bfs
show_rounds "clean: over find" share_clean_ours share_clean_find
judge_rounds "survey: over --jobs 1" "<=" 0.333 share_survey_ours share_survey_ours_1
# Wine 8 lists one folder at a time in a process, under one lock, and looks up every entry
# while it holds it: there the threads cannot overlap listings, and must not cost the walk.
[ "$wine" != 1 ] ||
  judge_rounds "clean under Wine: over --jobs 1" "<=" 1.05 share_clean_wine share_clean_wine_1
echo "On the local disk, cold:"
# Cold caches vary most from round to round: the limit holds in each, not only in the median.
judge_every_round "clean: over fd -j8" "<=" 1.00 local_clean_ours local_clean_fd_8
show_rounds "clean: over --jobs 1" local_clean_ours local_clean_ours_1
conclude
