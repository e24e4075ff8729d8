#!/usr/bin/env bash
# How Root and Repository files are replaced, on Linux: every new copy reaches the disk before it
# is moved over its file; the chosen folder's own Root waits for its own Repository; every
# failure's cause goes to standard error; and two runs on one tree at once each report only what
# they did. Arguments: the command that runs the program.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

old=":local:/cvs/repo"
new=":local:/cvs"

# Runs a command that runs the program (as another user, under strace); sets status, out, err.
run_wrapped() {
  set +e
  "$@" >"$work/stdout" 2>"$work/stderr"
  status=$?
  set -e
  read_program_text out "$work/stdout"
  read_program_text err "$work/stderr"
}

# A working copy of the repository at /cvs/repo, whose modules' paths begin with the
# repository's own last name, as the move up a level to /cvs needs them to show a second move.
make_copy() {  # FOLDER SUBFOLDERS
  rm -rf "$1"
  put "$1/CVS/Root" "$old"$'\n'
  put "$1/CVS/Repository" "/cvs/repo/repo"$'\n'
  local i
  for i in $(seq 1 "$2"); do
    put "$1/s$i/CVS/Root" "$old"$'\n'
    put "$1/s$i/CVS/Repository" "/cvs/repo/repo/s$i"$'\n'
  done
}

# Every Root on the new binding, every Repository moved once, nothing left beside them.
expect_done() {  # WHAT FOLDER SUBFOLDERS
  local i left
  expect_file "$2/CVS/Root" "$new"
  expect_file "$2/CVS/Repository" "/cvs/repo"$'\n'
  for i in $(seq 1 "$3"); do
    expect_file "$2/s$i/CVS/Root" "$new"
    expect_file "$2/s$i/CVS/Repository" "/cvs/repo/s$i"$'\n'
  done
  left=$(find "$2" -name '.#.*' | head -n 3)
  [ -z "$left" ] || fail "$1: new copies left: $left"
}

# --- each new copy is flushed before it is moved over its file ---------------------------------

# The leak checker of a sanitized build refuses to work under a tracer.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

# Each thread's calls in a file of its own, so that no call is cut in two: a thread flushes a
# copy and moves it in one step.
wc=$work/flushed
make_copy "$wc" 40
run_wrapped strace -f -ff -qq -y -e trace=fdatasync,fsync,renameat,renameat2,rename \
  -o "$work/trace" "${program[@]}" rebind --jobs 4 "$wc" "$new"
expect_status "rebind under strace" 0
expect_done "rebind under strace" "$wc" 40
unflushed=$(awk '
  /^f(data)?sync\(/ && / = 0$/ { match($0, /<[^>]*>/); flushed[substr($0, RSTART + 1, RLENGTH - 2)] = 1 }
  /^rename/ && / = 0$/ {
    match($0, /<[^>]*>/); folder = substr($0, RSTART + 1, RLENGTH - 2)
    split($0, quoted, "\""); copy = quoted[2]; target = quoted[4]
    if (target != "Root" && target != "Repository") next
    moved++
    if (!((folder "/" copy) in flushed)) print folder "/" copy
  }
  END { print moved " moved" > "/dev/stderr" }' "$work"/trace.* 2>"$work/moved")
[ -z "$unflushed" ] || fail "moved over their files unflushed: $(head -n 3 <<<"$unflushed")"
[[ $(cat "$work/moved") == "82 moved" ]] || fail "the trace shows $(cat "$work/moved") of 82 files"

# --- the chosen folder's own Root waits for its own Repository ----------------------------------

# An own Repository that cannot be read (a plain user; root reads everything), cannot be moved
# (EIO from its rename) or cannot be written (a full disk): the own Root is left, says so last,
# the cause goes to standard error, and the rerun after the cause is mended finishes both.
expect_own_left() {  # WHAT FOLDER CAUSE [WHERE_ITS_FILES_ARE_NOW]
  local files=${4:-$2}
  expect_status "$1" 1
  local tail
  tail=$(tail -n 7 <<<"${out%$'\n'}" | head -n 2)
  [[ $tail == $'\tError:\t'"$2/CVS/Repository"$'\n\tLeft until a run without errors:\t'"$2/CVS/Root" ]] ||
    fail "$1: the own Root is not left last:"$'\n'"$out"
  [[ $out == *$'\t1 errors\n' ]] || fail "$1: not one error:"$'\n'"$out"
  [[ $err == "tarnmoss-cli: $2/CVS/Repository: $3"$'\n' ]] || fail "$1: standard error '$err'"
  expect_file "$files/CVS/Root" "$old"$'\n'
  expect_file "$files/CVS/Repository" "/cvs/repo/repo"$'\n'
  [[ $(ls -A "$files/CVS") == $'Repository\nRoot' ]] || fail "$1: left beside: $(ls -A "$files/CVS")"
}

chmod 711 "$work"
unreadable=$work/unreadable
make_copy "$unreadable" 2
chown -R nobody "$unreadable"
chmod 000 "$unreadable/CVS/Repository"
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups "${program[@]}")
run_wrapped "${as_nobody[@]}" rebind "$unreadable" "$new"
expect_own_left "own Repository unreadable" "$unreadable" "Permission denied"
chmod 644 "$unreadable/CVS/Repository"
run_wrapped "${as_nobody[@]}" rebind "$unreadable" "$new"
expect_status "rerun after the own Repository is readable" 0
expect_done "rerun after the own Repository is readable" "$unreadable" 2

failing=$work/failing
make_copy "$failing" 0
run_wrapped strace -f -qq -o /dev/null -e trace=renameat -e inject=renameat:error=EIO:when=1 \
  "${program[@]}" rebind "$failing" "$new"
expect_own_left "own Repository's rename failing" "$failing" "Input/output error"
run_program rebind "$failing" "$new"
expect_status "rerun after the rename failed" 0
expect_done "rerun after the rename failed" "$failing" 0

# A file system of its own, filled up, in a mount namespace of the test's own.
full=$work/disk
mkdir -p "$full"
unshare --mount --propagation private bash -c '
  set -e
  disk=$1 out=$2
  shift 2
  mount -t tmpfs -o size=256k tmpfs "$disk"
  mkdir -p "$disk/wc/CVS"
  printf "%s\n" ":local:/cvs/repo" >"$disk/wc/CVS/Root"
  printf "%s\n" "/cvs/repo/repo" >"$disk/wc/CVS/Repository"
  dd if=/dev/zero of="$disk/filler" bs=4k 2>/dev/null || true
  for run in full mended; do
    [ "$run" = mended ] && rm "$disk/filler"
    set +e
    "$@" rebind "$disk/wc" ":local:/cvs" >"$out/$run.stdout" 2>"$out/$run.stderr"
    echo $? >"$out/$run.status"
    set -e
    cp -r "$disk/wc" "$out/$run"
  done' _ "$full" "$work" "${program[@]}"
status=$(cat "$work/full.status")
read_program_text out "$work/full.stdout"
read_program_text err "$work/full.stderr"
# The log names the folder where the run found it, on the disk that went with the namespace.
expect_own_left "own Repository on a full disk" "$full/wc" "No space left on device" "$work/full"
status=$(cat "$work/mended.status")
expect_status "rerun after the disk has room" 0
expect_done "rerun after the disk has room" "$work/mended" 0

# --- two runs on one tree at once -------------------------------------------------------------

# Each run's output goes to a pipe read only once both have started, so that both stand still
# in the middle of their walks until then and go on together.
two_at_once() {  # NEW_FOR_THE_SECOND JOBS
  local fifo pids=() run
  for run in 1 2; do
    fifo=$work/fifo$run
    rm -f "$fifo"
    mkfifo "$fifo"
  done
  "${program[@]}" rebind --jobs "$2" "$pair" "$new" >"$work/fifo1" 2>"$work/err1" &
  pids+=($!)
  "${program[@]}" rebind --jobs "$2" "$pair" "$1" >"$work/fifo2" 2>"$work/err2" &
  pids+=($!)
  exec 3<"$work/fifo1" 4<"$work/fifo2"
  IFS= read -r _ <&3
  IFS= read -r _ <&4
  cat <&3 >"$work/out1" &
  cat <&4 >"$work/out2"
  wait $!
  exec 3<&- 4<&-
  statuses=()
  for run in 0 1; do
    set +e
    wait "${pids[run]}"
    statuses+=($?)
    set -e
  done
}

pair=$work/pair
for jobs in 1 16; do
  # The same rebinding twice: both succeed, every Root and Repository moves once, each Root is
  # reported changed by the run that changed it (one of them, or both when both read it old).
  make_copy "$pair" 300
  two_at_once "$new" "$jobs"
  [[ ${statuses[*]} == "0 0" ]] || fail "the same rebinding twice with $jobs threads: exit statuses ${statuses[*]}"
  ! grep -h $'^\tError:' "$work/out1" "$work/out2" || fail "errors in runs side by side"
  expect_done "the same rebinding twice with $jobs threads" "$pair" 300
  changed=$(grep -h $'^\tModified:\t' "$work/out1" "$work/out2" | sort -u | wc -l)
  [ "$changed" -eq 301 ] || fail "the same rebinding twice with $jobs threads: $changed of 301 Roots reported changed"

  # Two rebindings to different bindings: every Root holds one of them, and a run that reports
  # a Root changed wrote it; what a Root holds was written by a run that says so.
  make_copy "$pair" 300
  other=":local:/elsewhere"
  two_at_once "$other" "$jobs"
  [[ ${statuses[*]} == "0 0" ]] || fail "two rebindings with $jobs threads: exit statuses ${statuses[*]}"
  ! grep -h $'^\tError:' "$work/out1" "$work/out2" || fail "errors in two rebindings side by side"
  while IFS= read -r -d '' root; do
    content=$(cat "$root")
    case $content in
      "$new") log=$work/out1 ;;
      "$other") log=$work/out2 ;;
      *) fail "$root holds '$content'"; continue ;;
    esac
    grep -Fxq $'\tModified:\t'"$root" "$log" || fail "$root holds '$content', which no run reports writing"
  done < <(find "$pair" -name Root -print0)
  left=$(find "$pair" -name '.#.*' | head -n 3)
  [ -z "$left" ] || fail "two rebindings side by side left copies: $left"
done

finish
