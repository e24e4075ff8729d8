#!/usr/bin/env bash
# Roots that another program holds open, under Wine: a second process (hold_file.exe) holds the
# chosen folder's own Root, the run's last write, until the test lets it go. Let go while the run
# tries again, the run ends with every Root rewritten; held for the whole run, the Root is an
# error with its cause, and a rerun after the holder has gone finishes. (Wine refuses every move
# over a held file with error 5, whatever the holder shares; the POSIX-semantics rename that
# Windows offers is tested through its seam.) Arguments: HOLD_FILE_EXE, then the command that runs
# tarnmoss-cli. A file held in a folder while the run has more to do after it holds up a thread,
# not the walk.
set -euo pipefail
holder_exe=$1
shift
source "$(dirname "$0")/lib.sh"
# The holder runs in the same Wine prefix, so that the same Wine server sees both handles.
holder=("${program[@]:0:${#program[@]}-1}" "$holder_exe")

old=":pserver:anna@old.example.org:/cvsroot"
new=":ext:bert@new.example.org:/srv/cvs"
wc=$work/wc

make_copy() {
  rm -rf "$wc" "$work/release"
  for folder in "" /a /b; do put "$wc$folder/CVS/Root" "$old"$'\n'; done
}

# Starts the holder on a file (the own Root unless named), sharing what it is told, and waits
# until it holds it.
hold_own_root() {  # SHARE [FILE]
  : >"$work/holder.out"
  "${holder[@]}" "$(host_path "${2:-$wc/CVS/Root}")" "$1" "$(host_path "$work/release")" \
    >"$work/holder.out" &
  holder_pid=$!
  local tries
  for tries in $(seq 1 3000); do
    grep -q held "$work/holder.out" && return 0
    kill -0 "$holder_pid" 2>/dev/null || break
    sleep 0.01
  done
  fail "the holder could not hold the Root"
}

release() {
  : >"$work/release"
  wait "$holder_pid"
}

# The run's new copy of the own Root appears just before its first move: then the run is at it.
wait_for_the_move() {
  local tries
  for tries in $(seq 1 3000); do
    compgen -G "$wc/CVS/.#.Root.*" >/dev/null && return 0
    sleep 0.01
  done
  return 1
}

# Let go a moment after the run's first try: it tries again and succeeds.
make_copy
hold_own_root rwd
"${program[@]}" rebind "$(host_path "$wc")" "$new" >"$work/stdout" 2>"$work/stderr" &
run=$!
wait_for_the_move || fail "the run never came to the own Root"
sleep 0.2
release
set +e
wait "$run"
status=$?
set -e
read_program_text out "$work/stdout"
read_program_text err "$work/stderr"
expect_status "released during the run" 0
[[ $out == *$'\t3 files processed\n\t0 files skipped\n\t0 errors\n' ]] || fail "released during the run: $out"
for folder in "" /a /b; do expect_file "$wc$folder/CVS/Root" "$new"; done
[ -z "$err" ] || fail "released during the run: standard error '$err'"

# Held for the whole run: an error, with the system's reason on standard error.
make_copy
hold_own_root r
run_program rebind "$(host_path "$wc")" "$new"
release
expect_status "held for the whole run" 1
grep -Fxq $'\tError:\t'"$(host_path "$wc/$cvs_root")" <<<"$out" || fail "held for the whole run: $out"
[[ $err == "tarnmoss-cli: $(host_path "$wc/$cvs_root"): "?* ]] ||
  fail "held for the whole run: no cause on standard error: '$err'"
expect_file "$wc/CVS/Root" "$old"$'\n'
[[ $(ls -A "$wc/CVS") == Root ]] || fail "held for the whole run: left beside the Root: $(ls -A "$wc/CVS")"
run_program rebind "$(host_path "$wc")" "$new"
expect_status "rerun after the holder let go" 0
expect_file "$wc/CVS/Root" "$new"

# Held in one folder while the run has more to do in another after it: the walk hands the held
# file to a thread and goes on, and the holder lets go only once the later file is done, so a
# walk that waited for it would give up first. For each run: its dry run's verdict, which gives
# the walk's order, the file in each folder, and the test that the later one is done.
later_done_clean() { [ ! -e "$1" ]; }
later_done_rebind() { [[ $(cat "$1") == "$new" ]]; }
for run in clean rebind; do
  make_copy
  if [ "$run" = clean ]; then
    command=(clean) verdict="Would delete:" file=.#.left summary=$'	2 files deleted
	0 errors
'
    for folder in a b; do put "$wc/$folder/$file" x; done
  else
    command=(rebind) verdict="Would modify:" file=CVS/Root summary=$'	3 files processed
	0 files skipped
	0 errors
'
  fi
  [ "$run" = rebind ] && command+=("$(host_path "$wc")" "$new") || command+=("$(host_path "$wc")")
  run_program "${command[0]}" --dry-run "${command[@]:1}"
  expect_status "$run: its dry run" 0
  first=$(grep -F "$verdict" <<<"$out" | grep -o -m1 '[\/][ab][\/]' | tr -d '\\/')
  [ "$first" = a ] && later=b || later=a
  hold_own_root r "$wc/$first/$file"
  (for tries in $(seq 1 3000); do later_done_"$run" "$wc/$later/$file" && break; sleep 0.01; done
    : >"$work/release") &
  watcher=$!
  run_program "${command[@]}"
  wait "$watcher"
  wait "$holder_pid"
  expect_status "$run: held in a folder before another" 0
  [[ $out == *"$summary" ]] || fail "$run: held in a folder before another: $out"
  if [ "$run" = clean ]; then
    for folder in a b; do [ ! -e "$wc/$folder/$file" ] || fail "clean: $folder/$file left"; done
  else
    for folder in "" /a /b; do expect_file "$wc$folder/CVS/Root" "$new"; done
    for folder in "" /a /b; do
      [[ $(ls -A "$wc$folder/CVS") == Root ]] || fail "rebind: left in $folder/CVS: $(ls -A "$wc$folder/CVS")"
    done
  fi
  [ -z "$err" ] || fail "$run: held in a folder before another: standard error '$err'"
done

finish
