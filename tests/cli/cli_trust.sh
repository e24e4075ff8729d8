#!/usr/bin/env bash
# Hostile and unlucky trees: nothing outside the chosen folder changes, every Root holds its old
# or its new binding whatever happens, and work that could not be done is never reported as
# success. Arguments: the command that runs the program.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

old=":pserver:anna@old.example.org:/cvsroot"
new=":ext:bert@new.example.org:/srv/cvs"

# --- containment: links out of the tree and back up -----------------------------------------

outside=$work/outside
put "$outside/.#.precious" "keep me"
put "$outside/CVS/Root" "$old"$'\n'
put "$outside/sub/CVS/Root" "$old"$'\n'
put "$outside/sub2/CVS/Root" "$old"$'\n'
chmod 444 "$outside/CVS/Root"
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
[[ $out == *$'\t1 files deleted\n\t0 errors\n' ]] || fail "clean with links: $out"

run_program rebind "$(host_path "$wc")" "$new"
if $windows; then
  # The error leaves the chosen folder's own Root for a rerun.
  expect_status "rebind with links" 1
  [[ $out == *$'\t3 files processed\n\t0 files skipped\n\t1 errors\n' ]] || fail "rebind with links: $out"
  grep -Fxq $'\tError:\t'"$(host_path "$wc/d/$cvs_root")" <<<"$out" || fail "rebind with links: $out"
  expect_file "$wc/CVS/Root" "$old"$'\n'
else
  expect_status "rebind with links" 0
  [[ $out == *$'\t5 files processed\n\t0 files skipped\n\t0 errors\n' ]] || fail "rebind with links: $out"
fi
[[ $(tree_state "$outside") == "$before" ]] || fail "the runs changed the folder outside the tree: $(diff <(echo "$before") <(tree_state "$outside"))"
for root in a/CVS/Root b/CVS/Root c/CVS/Root; do
  [ -f "$wc/$root" ] && [ ! -L "$wc/$root" ] || fail "$root is not a file of its own"
  expect_file "$wc/$root" "$new"
done

# --- a drive-relative folder is the drive's current folder, not its root ---------------------

if $windows; then
  here=$work/here
  put "$here/wc/.#.inside" ""
  put "$here/wc/sub/.#.below" ""
  put "$here/.#.beside" "keep me"
  wc_path=$(host_path "$here/wc")
  # The folders a dry run standing in wc examined, sorted.
  examined_from_wc() {  # FOLDER
    pushd "$here/wc" >/dev/null
    run_program clean --dry-run "$1"
    popd >/dev/null
    grep $'^Examining folder:\t' <<<"$out" | LC_ALL=C sort
  }
  whole=$'Examining folder:\t'"$wc_path"$'\nExamining folder:\t'"$wc_path"'\sub'
  # Typed, and the folders walked: each named by the full path the system made of it, as a
  # drive followed by "\name" would be the drive's root.
  passed=$failures
  for typed in "Z:" "Z:." "$wc_path." "$wc_path  " "Z:sub"; do
    want=$whole
    [ "$typed" = "Z:sub" ] && want=$'Examining folder:\t'"$wc_path"'\sub'
    got=$(examined_from_wc "$typed")
    [ "$got" = "$want" ] || fail "clean --dry-run '$typed' in $wc_path examined:"$'\n'"$got"
  done
  # Only once the dry runs stayed inside may a real run go.
  if [ "$failures" -eq "$passed" ]; then
    pushd "$here/wc" >/dev/null
    run_program clean Z:
    popd >/dev/null
    expect_status "clean Z: standing in the folder" 0
    [[ $out == *$'\t2 files deleted\n\t0 errors\n' ]] || fail "clean Z:: $out"
    [ ! -e "$here/wc/.#.inside" ] && [ ! -e "$here/wc/sub/.#.below" ] ||
      fail "clean Z: left the folder's own temporary files"
    expect_file "$here/.#.beside" "keep me"
  fi
fi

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

# Each CVS folder with its Repository, an absolute path that follows the repository's move.
many=$work/many
make_many() {
  rm -rf "$many"
  mkdir -p "$many/CVS"
  printf '%s\n' "$old" >"$many/CVS/Root"
  printf '/cvsroot/mod\n' >"$many/CVS/Repository"
  for i in $(seq 1 40); do
    for j in $(seq 1 50); do echo "$many/d$i/e$j/CVS"; done
  done | xargs mkdir -p
  for i in $(seq 1 40); do
    for j in $(seq 1 50); do
      printf '%s\n' "$old" >"$many/d$i/e$j/CVS/Root"
      printf '/cvsroot/mod/d%s/e%s\n' "$i" "$j" >"$many/d$i/e$j/CVS/Repository"
    done
  done
}

# Every Root holds exactly one of the two bindings, and new copies are left only by the kills:
# at most a Root's and a Repository's for each thread a killed run had (the walk's own among
# them). A rerun leaves them, as they may be another run's; a cleaning run removes them.
check_roots() {  # WHAT MOST_LEFT
  local bad=() root content left
  while IFS= read -r -d '' root; do
    IFS= read -r -d '' content <"$root" || true
    [[ $content == "$old"$'\n' || $content == "$new" ]] || bad+=("$root")
  done < <(find "$many" -name Root -print0)
  [ ${#bad[@]} -eq 0 ] || fail "$1: Root files holding neither binding: ${bad[*]:0:3}"
  left=$(find "$many" -name '.#.*' | wc -l)
  [ "$left" -le "$2" ] || fail "$1: $left new files left beside Roots"
}

# Whether the process runs still (a process that has ended stays a zombie until it is waited for).
running() { [ -r "/proc/$1/stat" ] && [[ $(cut -d ' ' -f 3 "/proc/$1/stat") != Z ]]; }

# Killed at random moments, walking alone and with threads: no Root is ever half written, and
# the same command run again finishes the job.
for jobs in 1 16; do
  make_many
  kills=0
  for delay in 0.05 0.15 log; do
    "${program[@]}" rebind --jobs "$jobs" "$(host_path "$many")" "$new" >"$work/killed.log" 2>&1 &
    pid=$!
    if [ "$delay" != log ]; then
      sleep "$delay"
    elif $windows; then
      sleep 0.3
    else
      # The log is handed on every 100 ms, so some of it comes while the run goes on: the last
      # kill waits for it (on a loaded machine the start alone may take longer than the delays).
      for tries in $(seq 1 2000); do
        if [ -s "$work/killed.log" ] || ! running "$pid"; then break; fi
        sleep 0.01
      done
      running "$pid" && [ -s "$work/killed.log" ] || fail "the run wrote none of its log while it ran"
    fi
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    kills=$((kills + 1))
    check_roots "killed after ${delay}s with $jobs threads" $((2 * kills * jobs))
  done
  # The log is handed on every 100 ms, so a run killed after 300 ms has left some of it.
  run_program rebind --jobs "$jobs" "$(host_path "$many")" "$new"
  expect_status "rebinding after the kills with $jobs threads" 0
  check_roots "after the kills with $jobs threads" $((2 * kills * jobs))
  run_program clean "$(host_path "$many")"
  expect_status "cleaning after the kills with $jobs threads" 0
  check_roots "cleaned after the kills with $jobs threads" 0
  # A kill between a Root's move and its Repository's is finished too.
  unmoved=$(grep -rL --include=Repository '^/srv/cvs/mod' "$many" | head -n 3)
  [ -z "$unmoved" ] || fail "Repository files left behind their Roots with $jobs threads: $unmoved"
done
roots=$(find "$many" -name Root | wc -l)

if ! $windows; then
  # Killed between the chosen folder's own Repository move and its own Root move (the fourth
  # rename, after the subfolder's two): the own Root, the run's last write, still names the old
  # binding, so the same command again finishes without moving the Repository twice. The new
  # path lies inside the old one, so that a second move would show.
  last=$work/last-write
  put "$last/CVS/Root" ":local:/cvs"$'\n'
  put "$last/CVS/Repository" "/cvs/mod"$'\n'
  put "$last/sub/CVS/Root" ":local:/cvs"$'\n'
  put "$last/sub/CVS/Repository" "/cvs/mod/sub"$'\n'
  set +e
  strace -f -qq -o /dev/null -e trace=renameat -e inject=renameat:signal=SIGKILL:when=4 \
    "${program[@]}" rebind --jobs 1 "$last" ":local:/cvs/moved" >"$work/stdout" 2>"$work/stderr"
  status=$?
  set -e
  expect_status "rebind killed before its last write" 137
  expect_file "$last/CVS/Repository" "/cvs/moved/mod"$'\n'
  expect_file "$last/CVS/Root" ":local:/cvs"$'\n'
  run_program rebind "$last" ":local:/cvs/moved"
  expect_status "rebind after a kill before its last write" 0
  expect_file "$last/CVS/Root" ":local:/cvs/moved"
  expect_file "$last/CVS/Repository" "/cvs/moved/mod"$'\n'
  expect_file "$last/sub/CVS/Repository" "/cvs/moved/mod/sub"$'\n'
fi

if ! $windows; then
  # Every write failing, as on a full disk: each Root keeps its binding, each failure counts.
  while IFS= read -r -d '' root; do printf '%s\n' "$old" >"$root"; done < <(find "$many" -name Root -print0)
  set +e
  (ulimit -f 0; exec "${program[@]}" rebind "$many" "$new") | cat >"$work/stdout"
  status=${PIPESTATUS[0]}
  set -e
  read_program_text out "$work/stdout"
  expect_status "rebind with every write failing" 1
  # Past the file-size limit a write fails as any other: each an error, the own Root left.
  [[ $out == *$'\t0 files processed\n\t0 files skipped\n\t'"$((roots - 1)) errors"$'\n' ]] ||
    fail "rebind with every write failing: $(tail -n 3 <<<"$out")"
  check_roots "every write failing" 0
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
  [[ $err == "tarnmoss-cli: cannot read the binding in '$(host_path "$unreadable/$root_tail")'"$'\n' ]] ||
    fail "$command of an unreadable binding: standard error '$err'"
done
long=$work/long
put "$long/CVS/Root" "$(head -c 70000 /dev/zero | tr '\0' x)"$'\n'
run_program show "$(host_path "$long")"
expect_status "show of a binding longer than any CVSROOT" 2

# --- no silent skip: folders the user cannot reach, trees deeper than the limits --------------

if ! $windows; then
  # Run as an unprivileged user; root passes every permission check.
  chmod 711 "$work"
  shared=$work/shared
  mkdir -m 755 "$shared"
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
  [[ $out == *$'\n\t0 files deleted\n\t4 errors\n' ]] || fail "clean of closed folders: $out"
  set +e
  "${as_nobody[@]}" rebind "$shared/wc" "$new" >"$work/stdout" 2>"$work/stderr"
  status=$?
  set -e
  read_program_text out "$work/stdout"
  expect_status "rebind of a tree with closed folders" 1
  [[ $out == *$'\n\t3 errors\n' ]] || fail "rebind of closed folders: $out"
  expect_file "$shared/wc/readonly/CVS/Root" "$new"
  expect_file "$shared/wc/passable/CVS/Root" "$old"$'\n'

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
  [[ $out == *$'\t1 files deleted\n\t1 errors\n' ]] || fail "clean deeper than the open-file limit: $(tail -n 3 <<<"$out")"
fi

# --- Roots that are no files: a FIFO and a device read as nothing, and are errors -------------

odd=$work/odd
put "$odd/CVS/Root" "$old"$'\n'
mkdir -p "$odd/fifo/CVS" "$odd/device/CVS"
mkfifo "$odd/fifo/CVS/Root"
ln -s /dev/zero "$odd/device/CVS/Root"
run_program rebind "$(host_path "$odd")" "$new"
expect_status "rebind of Roots that are no files" 1
for folder in fifo device; do
  grep -Fxq $'\tError:\t'"$(host_path "$odd/$folder/$cvs_root")" <<<"$out" ||
    fail "no error line for the $folder Root"$'\n'"$out"
done
run_program survey "$(host_path "$odd")"
expect_status "survey of Roots that are no files" 1
[[ $out == *"3 Root files, 1 bindings, 2 Root files unreadable, 0 errors"$'\n' ]] ||
  fail "survey of Roots that are no files: $out"

# --- mounts inside the tree are not crossed ----------------------------------------------------

if ! $windows; then
  # A folder from outside bound into the tree, in a mount namespace of the run's own, so that
  # the mount goes with it.
  elsewhere=$work/elsewhere
  put "$elsewhere/.#.precious" "keep me"
  put "$elsewhere/CVS/Root" "$old"$'\n'
  mounted=$work/mounted
  put "$mounted/CVS/Root" "$old"$'\n'
  put "$mounted/.#.t" ""
  mkdir -p "$mounted/mnt"
  before=$(tree_state "$elsewhere")
  for command in clean rebind; do
    arguments=("$command" "$mounted")
    [ "$command" = rebind ] && arguments+=("$new")
    set +e
    unshare --mount --propagation private sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' \
      _ "$elsewhere" "$mounted/mnt" "${program[@]}" "${arguments[@]}" >"$work/stdout" 2>"$work/stderr"
    status=$?
    set -e
    read_program_text out "$work/stdout"
    read_program_text err "$work/stderr"
    expect_status "$command over a bind mount" 0
    grep -Fxq $'\tMount point not entered:\t'"$mounted/mnt" <<<"$out" ||
      fail "$command: no line for the mount point"$'\n'"$out$err"
  done
  [[ $(tree_state "$elsewhere") == "$before" ]] || fail "a run changed a folder mounted into the tree"
  expect_file "$mounted/CVS/Root" "$new"
fi

finish
