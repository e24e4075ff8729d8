#!/usr/bin/env bash
# The open-file limit with threads: whatever the limit, a run with threads logs, counts and
# leaves the tree as the same run walking alone, and a tree deeper than the limit allows ends
# where it ends alone. Arguments: the command that runs the native program.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

old=":pserver:anna@old.example.org:/cvsroot"
new=":ext:bert@new.example.org:/srv/cvs"

# A working copy of 61 folders side by side, one holding a chain 40 deep, each with its Root,
# its Repository and a temporary file; made once, copied for each run.
wide_made=$work/wide-made
put "$wide_made/CVS/Root" "$old"$'\n'
put "$wide_made/CVS/Repository" "/cvsroot/mod"$'\n'
for i in $(seq 1 60); do
  put "$wide_made/f$i/CVS/Root" "$old"$'\n'
  put "$wide_made/f$i/CVS/Repository" "/cvsroot/mod/f$i"$'\n'
  put "$wide_made/f$i/.#.t" ""
done
path=$wide_made/chain
for i in $(seq 1 40); do
  path+=/d
  put "$path/CVS/Root" "$old"$'\n'
  put "$path/.#.t" ""
done

# A chain of 1,100 working-copy folders, made level by level.
chain_made=$work/chain-made
(
  mkdir -p "$chain_made" && cd "$chain_made"
  for _ in $(seq 1 1100); do
    mkdir -p CVS d && printf '%s\n' "$old" >CVS/Root && : >.#.t && cd d
  done
)

# Every file below the folder with its content's checksum, by path.
contents() {
  (cd "$1" && find . -type f -exec md5sum {} + | LC_ALL=C sort -k 2)
}

# Runs the program under the open-file limit; sets status and out, the copy's path shown as
# <copy>.
run_limited() {  # LIMIT COPY ARGS...
  local limit=$1 copy=$2
  shift 2
  set +e
  (ulimit -n "$limit"; exec "${program[@]}" "$@") >"$work/stdout" 2>"$work/stderr"
  status=$?
  set -e
  read_program_text out "$work/stdout"
  out=${out//"$copy"/<copy>}
}

# The run with every thread count against the walk alone: the dry cleaning over one copy, the
# log byte for byte; the rebinding over fresh copies, the log's lines and each file's content.
check_limit() {  # MADE LIMIT JOBS...
  local made=$1 tree=$work/copy limit=$2 jobs alone_out alone_status alone_files
  shift 2
  rm -rf "$tree" && cp -a "$made" "$tree"
  run_limited "$limit" "$tree" clean --dry-run --jobs 1 "$tree"
  alone_out=$out alone_status=$status
  for jobs in "$@"; do
    run_limited "$limit" "$tree" clean --dry-run --jobs "$jobs" "$tree"
    [[ $status == "$alone_status" && $out == "$alone_out" ]] ||
      fail "$(basename "$made") dry cleaning, limit $limit, --jobs $jobs: status $status against $alone_status"$'\n'"$(diff <(printf '%s' "$alone_out") <(printf '%s' "$out") | head -n 8)"
  done
  rm -rf "$tree" && cp -a "$made" "$tree"
  run_limited "$limit" "$tree" rebind --jobs 1 "$tree" "$new"
  alone_out=$(sorted_log "$out") alone_status=$status alone_files=$(contents "$tree")
  for jobs in "$@"; do
    rm -rf "$tree" && cp -a "$made" "$tree"
    run_limited "$limit" "$tree" rebind --jobs "$jobs" "$tree" "$new"
    [[ $status == "$alone_status" && $(sorted_log "$out") == "$alone_out" ]] ||
      fail "$(basename "$made") rebinding, limit $limit, --jobs $jobs: status $status against $alone_status"$'\n'"$(diff <(printf '%s' "$alone_out") <(sorted_log "$out") | head -n 8)"
    [[ $(contents "$tree") == "$alone_files" ]] ||
      fail "$(basename "$made") rebinding, limit $limit, --jobs $jobs: the tree differs from the walk alone's"
  done
}

# From a limit the walk alone meets deep in the chain to the usual one.
for limit in 12 24 64 1024; do check_limit "$wide_made" "$limit" 8 256; done
# Deeper than the limit: the depth's error falls where it falls alone.
check_limit "$chain_made" 1000 16 256
grep -q $'\tError:\t' <<<"$out" || fail "the chain deeper than the open-file limit met no error"

finish "cli_file_limits"
