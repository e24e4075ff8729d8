#!/usr/bin/env bash
# An interrupt during a run is the Stop: the run winds down, its summary is still printed with
# the counts of what was done, and the program exits 130. Arguments: the command that runs it.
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
  local fifo=$work/fifo first
  rm -f "$fifo"
  mkfifo "$fifo"
  "${program[@]}" "$@" >"$fifo" &
  local pid=$!
  exec 3<"$fifo"
  IFS= read -r first <&3
  kill -INT "$pid"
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

# operation | folders a whole run examines | how a changed file is logged | its summary line
cases=(
  "clean|$all_folders|Deleted:|files deleted"
  "rebind|$scanned_folders|Modified:|files processed"
)
for row in "${cases[@]}"; do
  IFS='|' read -r operation folders verdict counted <<<"$row"
  arguments=("$operation" "$(host_path "$tree")")
  [ "$operation" = rebind ] && arguments+=(/new/cvsroot)
  interrupted_run "${arguments[@]}"
  [ "$status" -eq 130 ] || fail "$operation: exit status $status, expected 130"
  examined=$(grep -c '^Examining folder:' <<<"$out" || true)
  [ "$examined" -gt 0 ] && [ "$examined" -lt "$folders" ] ||
    fail "$operation: $examined of $folders folders examined; the stop did not take effect"
  changed=$(grep -c "^	$verdict	" <<<"$out" || true)
  summary=$'\n\nFinished.\n'
  [[ $out == *"$summary	$changed $counted"$'\n'* ]] ||
    fail "$operation: no summary counting the $changed logged changes; the log ends:"$'\n'"$(tail -n 5 <<<"$out")"
  [[ $out == *$'\n\t0 errors' ]] || fail "$operation: the log does not end with the error count"
done

finish
