#!/usr/bin/env bash
# Hostile and unlucky trees: nothing outside the chosen folder changes, every Root holds its old
# or its new binding whatever happens, and work that could not be done is never reported as
# success. Arguments: the command that runs the program.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

old=":pserver:anna@old.example.org:/cvsroot"
new=":ext:bert@new.example.org:/srv/cvs"

expect_status() {
  [ "$status" -eq "$2" ] || fail "$1: exit status $status, expected $2"$'\n'"$out$err"
}

# --- containment: links out of the tree and back up -----------------------------------------

outside=$work/outside
put "$outside/.#.precious" "keep me"
put "$outside/CVS/Root" "$old"$'\n'
put "$outside/sub/CVS/Root" "$old"$'\n'
put "$outside/sub2/CVS/Root" "$old"$'\n'
# Wine shows a link to a file as the file itself, as no Windows link does, so there the
# target of the symbolic link stays writable.
$windows || chmod 444 "$outside/CVS/Root"
chmod 444 "$outside/sub2/CVS/Root"
wc=$work/linked
put "$wc/CVS/Root" "$old"$'\n'
put "$wc/a/CVS/Root" "$old"$'\n'
put "$wc/a/.#.temp" ""
mkdir -p "$wc/b/CVS"
ln -s ../../outside "$wc/a/link"
ln -s "$outside" "$wc/CVS-link"
ln -s .. "$wc/a/up"
ln -s ../.. "$wc/b/up2"
# A Root symbolically linked to another copy's read-only Root, and one hard-linked to it.
ln -s "$outside/CVS/Root" "$wc/b/CVS/Root"
put "$wc/c/CVS/Root" ""
ln -f "$outside/sub/CVS/Root" "$wc/c/CVS/Root"
# A read-only file with another name: on Windows the attribute is the file's, so clearing it
# for the move would change the other name too; there such a Root is refused.
put "$wc/d/CVS/Root" ""
ln -f "$outside/sub2/CVS/Root" "$wc/d/CVS/Root"
before=$(tree_state "$outside")

run_program clean "$(host_path "$wc")"
expect_status "clean with links" 0
for link in a/link a/up b/up2 CVS-link; do
  grep -Fxq $'\tLink not followed:\t'"$(host_path "$wc/$link")" <<<"$out" ||
    fail "clean: no line for the link $link"$'\n'"$out"
done
[[ $out == *$'\t1 files deleted\n\t0 errors' ]] || fail "clean with links: $out"

run_program rebind "$(host_path "$wc")" "$new"
if $windows; then
  expect_status "rebind with links" 1
  [[ $out == *$'\t4 files processed\n\t0 files skipped\n\t1 errors' ]] || fail "rebind with links: $out"
  grep -Fxq $'\tError:\t'"$(host_path "$wc/d/CVS/root")" <<<"$out" || fail "rebind with links: $out"
else
  expect_status "rebind with links" 0
  [[ $out == *$'\t5 files processed\n\t0 files skipped\n\t0 errors' ]] || fail "rebind with links: $out"
fi
[[ $(tree_state "$outside") == "$before" ]] || fail "the runs changed the folder outside the tree: $(diff <(echo "$before") <(snapshot "$outside"))"
for root in CVS/Root a/CVS/Root b/CVS/Root c/CVS/Root; do
  [ -f "$wc/$root" ] && [ ! -L "$wc/$root" ] || fail "$root is not a file of its own"
  expect_file "$wc/$root" "$new"
done

# --- a name cannot forge a log line ---------------------------------------------------------

if ! $windows; then
  forged=$work/forged
  mkdir -p "$forged"
  : >"$forged/.#.x"$'\n\tDeleted:\tFORGED-LINE'
  run_program clean "$forged"
  expect_status "clean of a name with a line break" 0
  grep -q '^	Deleted:	FORGED-LINE' <<<"$out" && fail "a name forged a log line:"$'\n'"$out"
  grep -Fxq $'\tDeleted:\t'"$forged/.#.x\\n\\tDeleted:\\tFORGED-LINE" <<<"$out" ||
    fail "the name is not shown escaped:"$'\n'"$out"
fi

# --- every Root holds the old or the new binding ----------------------------------------------

many=$work/many
for i in $(seq 1 40); do
  for j in $(seq 1 50); do echo "$many/d$i/e$j/CVS"; done
done | xargs mkdir -p
mkdir -p "$many/CVS"
find "$many" -type d -name CVS -exec sh -c 'printf "%s\n" "$1" >"$2/Root"' _ "$old" {} \;
roots=$(find "$many" -name Root | wc -l)

# Every Root holds exactly one of the two bindings and nothing is left beside it.
check_roots() {
  local bad
  bad=$(find "$many" -name Root -exec sh -c \
    'c=$(cat "$1"; printf x); c=${c%x}; [ "$c" = "$2
" ] || [ "$c" = "$3" ] || echo "$1"' _ {} "$old" "$new" \; | head -n 3)
  [ -z "$bad" ] || fail "$1: Root files holding neither binding: $bad"
  local leftovers
  leftovers=$(find "$many" -name '.#.Root*' | wc -l)
  [ "$leftovers" -le 1 ] || fail "$1: $leftovers new files left beside Roots"
}

# Killed at random moments: no Root is ever half written.
for delay in 0.05 0.15 0.3; do
  "${program[@]}" rebind "$(host_path "$many")" "$new" >"$work/killed.log" 2>&1 &
  pid=$!
  sleep "$delay"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  check_roots "killed after ${delay}s"
done
# The log is handed on every 100 ms, so a run killed after 300 ms has left some of it.
$windows || [ -s "$work/killed.log" ] || fail "a run killed after 0.3 s left no log"
run_program rebind "$(host_path "$many")" "$new"
expect_status "rebinding after the kills" 0
check_roots "after the kills"
[ "$(find "$many" -name '.#.Root*' | wc -l)" -eq 0 ] || fail "a new file of a killed run is still there"

if ! $windows; then
  # Every write failing, as on a full disk: each Root keeps its binding, each failure counts.
  find "$many" -name Root -exec sh -c 'printf "%s\n" "$1" >"$2"' _ "$old" {} \;
  set +e
  (ulimit -f 0; trap '' XFSZ; exec "${program[@]}" rebind "$many" "$new") | cat >"$work/stdout"
  status=${PIPESTATUS[0]}
  set -e
  read_program_text out "$work/stdout"
  expect_status "rebind with every write failing" 1
  [[ $out == *$'\t0 files processed\n\t0 files skipped\n\t'"$roots errors" ]] ||
    fail "rebind with every write failing: $(tail -n 3 <<<"$out")"
  check_roots "every write failing"
  [ "$(grep -rlx --include=Root "$old" "$many" | wc -l)" -eq "$roots" ] ||
    fail "a failed write changed a Root"
fi

# --- a rebinding named by --from over a folder of several checkouts ----------------------------

mixed=$work/mixed
put "$mixed/one/CVS/Root" "$old"$'\n'
put "$mixed/one/sub/CVS/Root" "$old"
put "$mixed/two/CVS/Root" ":local:/elsewhere"$'\n'
run_program rebind --from "$old" "$(host_path "$mixed")" "$new"
expect_status "rebind --from" 0
expect_file "$mixed/one/CVS/Root" "$new"
expect_file "$mixed/one/sub/CVS/Root" "$new"
expect_file "$mixed/two/CVS/Root" ":local:/elsewhere"$'\n'

# --- a binding that cannot be read is refused ---------------------------------------------------

unreadable=$work/unreadable
mkdir -p "$unreadable/CVS/Root"
for command in show rebind; do
  arguments=("$command" "$(host_path "$unreadable")")
  [ "$command" = rebind ] && arguments+=("$new")
  run_program "${arguments[@]}"
  expect_status "$command of an unreadable binding" 2
  [[ $err == "The CVSROOT of this folder cannot be read:"$'\n'"$(host_path "$unreadable/cvs/root")"$'\n' ]] ||
    fail "$command of an unreadable binding: standard error '$err'"
done
long=$work/long
put "$long/CVS/Root" "$(head -c 70000 /dev/zero | tr '\0' x)"$'\n'
run_program show "$(host_path "$long")"
expect_status "show of a binding longer than any CVSROOT" 2

# --- no silent skip: folders the user cannot reach, trees deeper than the limits --------------

if ! $windows; then
  # Run as an unprivileged user; root passes every permission check.
  shared=$(mktemp -d /tmp/tarnmoss-trust.XXXXXX)
  chmod 755 "$shared"
  put "$shared/wc/CVS/Root" "$old"$'\n'
  put "$shared/wc/closed/.#.t" ""
  put "$shared/wc/closed/CVS/Root" "$old"$'\n'
  put "$shared/wc/readonly/CVS/Root" "$old"$'\n'
  put "$shared/wc/passable/CVS/Root" "$old"$'\n'
  put "$shared/wc/listonly/.#.t" ""
  put "$shared/wc/listonly/CVS/Root" "$old"$'\n'
  chown -R nobody "$shared/wc"
  chmod 000 "$shared/wc/closed"
  chmod 444 "$shared/wc/listonly"
  chmod 555 "$shared/wc/readonly"
  chmod 711 "$shared/wc/passable/CVS"
  chown root "$shared/wc/passable/CVS"
  as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups "${program[@]}")
  set +e
  "${as_nobody[@]}" clean "$shared/wc" >"$work/stdout" 2>"$work/stderr"
  status=$?
  set -e
  read_program_text out "$work/stdout"
  expect_status "clean of a tree with a closed folder" 1
  grep -Fxq $'\tError:\t'"$shared/wc/closed" <<<"$out" || fail "no error line for the closed folder"$'\n'"$out"
  grep -Fxq $'\tError:\t'"$shared/wc/passable/CVS" <<<"$out" ||
    fail "no error line for the folder that may be passed but not listed"$'\n'"$out"
  [[ $out == *$'\n\t0 files deleted\n\t4 errors' ]] || fail "clean of closed folders: $out"
  set +e
  "${as_nobody[@]}" rebind "$shared/wc" "$new" >"$work/stdout" 2>"$work/stderr"
  status=$?
  set -e
  read_program_text out "$work/stdout"
  expect_status "rebind of a tree with closed folders" 1
  [[ $out == *$'\n\t3 errors' ]] || fail "rebind of closed folders: $out"
  expect_file "$shared/wc/readonly/CVS/Root" "$new"
  expect_file "$shared/wc/passable/CVS/Root" "$old"$'\n'
  chmod -R u+rwx "$shared"
  rm -rf "$shared"

  # Deeper than the open-file limit allows: an error, no crash, and what was reached is done.
  deep=$work/deep-fds
  path=$deep
  for i in $(seq 1 100); do path+=/d; done
  put "$path/.#.t" ""
  put "$deep/d/.#.t" ""
  set +e
  (ulimit -n 40; exec "${program[@]}" clean "$deep") >"$work/stdout" 2>"$work/stderr"
  status=$?
  set -e
  read_program_text out "$work/stdout"
  expect_status "clean deeper than the open-file limit" 1
  [[ $out == *$'\t1 files deleted\n\t1 errors' ]] || fail "clean deeper than the open-file limit: $(tail -n 3 <<<"$out")"
fi

finish
