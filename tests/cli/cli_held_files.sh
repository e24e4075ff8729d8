#!/usr/bin/env bash
# Roots that another program holds open, under Wine: a second process (hold_file.exe) holds the
# chosen folder's own Root, the run's last write, until the test lets it go. Let go while the run
# tries again, the run ends with every Root rewritten; held for the whole run, the Root is an
# error with its cause, and a rerun after the holder has gone finishes. (Wine refuses every move
# over a held file with error 5, whatever the holder shares; the POSIX-semantics rename that
# Windows offers is tested through its seam.) Arguments: HOLD_FILE_EXE, then the command that runs
# tarnmoss-cli.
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

# Starts the holder on the own Root, sharing what it is told, and waits until it holds it.
hold_own_root() {  # SHARE
  : >"$work/holder.out"
  "${holder[@]}" "$(host_path "$wc/CVS/Root")" "$1" "$(host_path "$work/release")" \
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

finish
