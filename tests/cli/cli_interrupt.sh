#!/usr/bin/env bash
# An interrupt during a run is the Stop: the run winds down, its summary is still printed with
# the counts of what was done, and the program exits 128 and the signal's number (130 for
# Ctrl-C). An interrupted rebinding is finished by running it again. Arguments: the command
# that runs it.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# 5,000 folders with a temporary file and a Root file at the top of each branch; the log is
# far bigger than the output buffer and a pipe together.
tree=$work/tree
for top in $(seq 1 50); do
  for leaf in $(seq 1 100); do
    echo "$tree/branch$top/folder_with_a_long_name_$leaf"
  done
done | xargs mkdir -p
mkdir "$tree/CVS"
echo "/cvsroot" >"$tree/CVS/Root"
for top in $(seq 1 50); do
  mkdir "$tree/branch$top/CVS"
  echo "/cvsroot" >"$tree/branch$top/CVS/Root"
  : >"$tree/branch$top/.#.temp"
done
# A cleaning run enters CVS folders, a rebinding run does not.
all_folders=$(find "$tree" -type d | wc -l)
scanned_folders=$(find "$tree" -type d -not -name CVS | wc -l)

# Reading one line proves the run has started; the rest stays unread until after the
# interrupt, so a full pipe holds the program inside its run until then.
interrupted_run() {
  local signal=$1 fifo=$work/fifo first
  shift
  rm -f "$fifo"
  mkfifo "$fifo"
  "${program[@]}" "$@" >"$fifo" &
  local pid=$!
  exec 3<"$fifo"
  IFS= read -r first <&3
  kill "-$signal" "$pid"
  cat <&3 >"$work/rest"
  exec 3<&-
  set +e
  wait "$pid"
  status=$?
  set -e
  printf '%s\n' "$first" >"$work/stdout"
  cat "$work/rest" >>"$work/stdout"
  read_program_text out "$work/stdout"
}

# Wine turns only the interrupt into the console's Ctrl-C; the other signals end a Windows
# program as they end any.
term=TERM
$windows && term=INT
# operation | signal | exit status | folders a whole run examines | how a changed file is
# logged | its summary line
cases=(
  "clean|INT|130|$all_folders|Deleted:|files deleted"
  "rebind|$term|$(($(kill -l "$term") + 128))|$scanned_folders|Modified:|files processed"
)
for row in "${cases[@]}"; do
  IFS='|' read -r operation signal want_status folders verdict counted <<<"$row"
  arguments=("$operation" "$(host_path "$tree")")
  [ "$operation" = rebind ] && arguments+=(/new/cvsroot)
  interrupted_run "$signal" "${arguments[@]}"
  [ "$status" -eq "$want_status" ] || fail "$operation: exit status $status, expected $want_status"
  examined=$(grep -c '^Examining folder:' <<<"$out" || true)
  [ "$examined" -gt 0 ] && [ "$examined" -lt "$folders" ] ||
    fail "$operation: $examined of $folders folders examined; the stop did not take effect"
  changed=$(grep -c "^	$verdict	" <<<"$out" || true)
  summary=$'\n\nFinished.\n'
  [[ $out == *"$summary	$changed $counted"$'\n'* ]] ||
    fail "$operation: no summary counting the $changed logged changes; the log ends:"$'\n'"$(tail -n 5 <<<"$out")"
  [[ $out == *$'\n\t0 errors\n' ]] || fail "$operation: the log does not end with the error count"
done

# The stopped rebinding says last what it left.
[[ $(tail -n 6 <<<"${out%$'\n'}" | head -n 1) == $'\tLeft until a run without errors:\t'"$(host_path "$tree/$cvs_root")" ]] ||
  fail "the stopped rebinding does not say that it left the own Root:"$'\n'"$(tail -n 6 <<<"$out")"

# The stopped rebinding left the chosen folder's own Root on the old binding, so the same
# command finishes the job.
expect_file "$tree/CVS/Root" "/cvsroot"$'\n'
run_program rebind "$(host_path "$tree")" /new/cvsroot
[ "$status" -eq 0 ] || fail "rebinding again: exit status $status"
on_old=$(grep -rlx --include=Root /cvsroot "$tree" | wc -l || true)
[ "$on_old" -eq 0 ] || fail "rebinding again left $on_old Root files on the old binding"
[[ $(tail -n 6 <<<"${out%$'\n'}" | head -n 1) == $'\tModified:\t'"$(host_path "$tree/$cvs_root")" ]] ||
  fail "the chosen folder's own Root is not the last line before the summary:"$'\n'"$(tail -n 6 <<<"$out")"

finish
