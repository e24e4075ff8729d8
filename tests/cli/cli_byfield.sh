#!/usr/bin/env bash
# A server move in one run: rebind by field over a team's copies, one binding per user, and
# over real working copies made by cvs. Each Root keeps every field but the given ones, its line
# end too; one that CVS would refuse after the move is an error and is left; a rerun finishes
# what an error or a kill left; the log is the same with any number of threads; cvs works in
# the moved copies. Arguments: the command that runs the program.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

T=$'\t'
hp() { host_path "$1"; }
# --- a team's copies ------------------------------------------------------------------------

# One binding per user, with ports, options, a password and both line ends; a copy of another
# host, and one whose binding CVS cannot use.
team=$work/team
make_team() {
  rm -rf "$team"
  put "$team/CVS/Root" ":ext:alice@old.example.com:/cvs"$'\n'
  put "$team/bob/CVS/Root" ":ext:bob@OLD.Example.COM:/cvs"$'\r\n'
  put "$team/carol/CVS/Root" ":pserver:carol@old.example.com:2401/cvs"
  put "$team/dave/CVS/Root" ":pserver;proxy=gw.example.com:dave:secret@old.example.com:/cvs"$'\n'
  put "$team/bob/gina/CVS/Root" "gina@old.example.com:/cvs/"$'\n'
  put "$team/erin/CVS/Root" ":ext:erin@other.example.com:/cvs"$'\n'
  put "$team/typo/CVS/Root" ":psever:frank@old.example.com:/cvs"$'\n'
}
make_team
move=(--host old.example.com=cvs.example.net)
before=$(tree_state "$team")
typo_warning="tarnmoss-cli: warning: $(hp "$team/typo/$cvs_root"): CVS cannot use its binding: Unknown method (\`psever') in CVSROOT."$'\n'

plan="Dry run: nothing is changed on disk.
Starting changing CVSROOT:

Examining folder:$T$(hp "$team")
Examining folder:$T$(hp "$team/bob")
${T}Would modify:$T$(hp "$team/bob/$cvs_root")
Examining folder:$T$(hp "$team/bob/gina")
${T}Would modify:$T$(hp "$team/bob/gina/$cvs_root")
Examining folder:$T$(hp "$team/carol")
${T}Would modify:$T$(hp "$team/carol/$cvs_root")
Examining folder:$T$(hp "$team/dave")
${T}Would modify:$T$(hp "$team/dave/$cvs_root")
Examining folder:$T$(hp "$team/erin")
${T}Skipped:$T$(hp "$team/erin/$cvs_root")
Examining folder:$T$(hp "$team/typo")
${T}Skipped:$T$(hp "$team/typo/$cvs_root")
${T}Would modify:$T$(hp "$team/$cvs_root")

Finished.
${T}5 files processed
${T}2 files skipped
${T}0 errors
"
run_program rebind --dry-run "${move[@]}" "$(hp "$team")"
expect_status "the plan" 0
[[ $(sorted_log "$out") == "$(sorted_log "$plan")" ]] || fail "the plan:"$'\n'"$out"
plan=$out
# The chosen folder's own Root comes last.
[[ $(tail -n 6 <<<"${out%$'\n'}" | head -n 1) == "${T}Would modify:$T$(hp "$team/$cvs_root")" ]] ||
  fail "the plan does not end with the own Root:"$'\n'"$out"
[[ $err == "$typo_warning" ]] || fail "the plan's standard error: '$err'"
[[ $(tree_state "$team") == "$before" ]] || fail "the plan changed the tree"

# The same with any number of threads, and the real run as the plan said.
for jobs in 1 4 64; do
  run_program rebind --dry-run --jobs "$jobs" "${move[@]}" "$(hp "$team")"
  [[ $out == "$plan" ]] || fail "the plan with --jobs $jobs differs:"$'\n'"$out"
done
run_program rebind "${move[@]}" "$(hp "$team")"
expect_status "the move" 0
[[ ${out//Modified:/Would modify:} == "${plan#*$'\n'}" ]] ||
  fail "the move did not do what the plan said:"$'\n'"$out"
expect_file "$team/CVS/Root" ":ext:alice@cvs.example.net:/cvs"$'\n'
expect_file "$team/bob/CVS/Root" ":ext:bob@cvs.example.net:/cvs"$'\r\n'
expect_file "$team/carol/CVS/Root" ":pserver:carol@cvs.example.net:2401/cvs"
expect_file "$team/dave/CVS/Root" ":pserver;proxy=gw.example.com:dave:secret@cvs.example.net:/cvs"$'\n'
expect_file "$team/bob/gina/CVS/Root" "gina@cvs.example.net:/cvs/"$'\n'
expect_file "$team/erin/CVS/Root" ":ext:erin@other.example.com:/cvs"$'\n'
expect_file "$team/typo/CVS/Root" ":psever:frank@old.example.com:/cvs"$'\n'
# Run again, it finds everything done.
run_program rebind "${move[@]}" "$(hp "$team")"
expect_status "the move again" 0
[[ $out == *"${T}0 files processed"$'\n'"${T}7 files skipped"$'\n'"${T}0 errors"$'\n' ]] ||
  fail "the move again:"$'\n'"$out"

# A Root that CVS would refuse after the change is an error, with CVS's message, and is left; so
# is the own Root. Mended, the same command finishes.
make_team
put "$team/CVS/Root" ":pserver:alice@old.example.com:/cvs"$'\n'
move=(--method pserver=ext --host old.example.com=cvs.example.net)
run_program rebind "${move[@]}" "$(hp "$team")"
expect_status "pserver to ext" 1
while IFS='|' read -r verdict place; do
  grep -Fxq "$T$verdict$T$(hp "$team/$place$cvs_root")" <<<"$out" ||
    fail "pserver to ext: no '$verdict' for '$place':"$'\n'"$out"
done <<'TABLE'
Error:|carol/
Error:|dave/
Skipped:|bob/
Left until a run without errors:|
TABLE
[[ $out == *$'\n'"${T}0 files processed"$'\n'"${T}4 files skipped"$'\n'"${T}2 errors"$'\n' ]] ||
  fail "pserver to ext: summary"$'\n'"$out"
refuse="CVS would refuse its new binding: CVSROOT"
[[ $err == *"tarnmoss-cli: $(hp "$team/carol/$cvs_root"): $refuse port specification is only valid for extssh, gserver, kserver and pserver connection methods."$'\n'* &&
   $err == *"tarnmoss-cli: $(hp "$team/dave/$cvs_root"): $refuse password specification is only valid for pserver connection method."$'\n'* ]] ||
  fail "pserver to ext: standard error '$err'"
expect_file "$team/carol/CVS/Root" ":pserver:carol@old.example.com:2401/cvs"
expect_file "$team/CVS/Root" ":pserver:alice@old.example.com:/cvs"$'\n'
put "$team/carol/CVS/Root" ":pserver:carol@old.example.com:/cvs"
put "$team/dave/CVS/Root" ":pserver;proxy=gw.example.com:dave@old.example.com:/cvs"$'\n'
run_program rebind "${move[@]}" "$(hp "$team")"
expect_status "pserver to ext, mended" 1
grep -Fxq "${T}Error:$T$(hp "$team/dave/$cvs_root")" <<<"$out" ||
  fail "a proxy with ext is not refused:"$'\n'"$out"
put "$team/dave/CVS/Root" ":pserver:dave@old.example.com:/cvs"$'\n'
run_program rebind "${move[@]}" "$(hp "$team")"
expect_status "pserver to ext, mended again" 0
[[ $(tail -n 6 <<<"${out%$'\n'}" | head -n 1) == "${T}Modified:$T$(hp "$team/$cvs_root")" ]] ||
  fail "the rerun does not end with the own Root:"$'\n'"$out"
expect_file "$team/CVS/Root" ":ext:alice@cvs.example.net:/cvs"$'\n'
expect_file "$team/carol/CVS/Root" ":ext:carol@cvs.example.net:/cvs"
expect_file "$team/dave/CVS/Root" ":ext:dave@cvs.example.net:/cvs"$'\n'
expect_file "$team/bob/CVS/Root" ":ext:bob@OLD.Example.COM:/cvs"$'\r\n'

# --- the log with threads, over a wider tree -------------------------------------------------

# Two copies of one tree, moved with the walk alone and with many threads: the same log, the
# same tree.
wide=$work/wide
for user in u1 u2 u3 u4; do
  for module in a b c d e; do
    put "$wide/$user/$module/CVS/Root" ":pserver:$user@old.example.com:2401/cvs/$module"$'\n'
    put "$wide/$user/$module/CVS/Repository" "/cvs/$module/$module"$'\n'
    put "$wide/$user/$module/sub/CVS/Root" ":pserver:$user@old.example.com:2401/cvs/$module"$'\n'
    put "$wide/$user/$module/sub/CVS/Repository" "/cvs/$module/$module/sub"$'\n'
    put "$wide/$user/$module/other/CVS/Root" ":ext:$user@else.example.com:/cvs/$module"$'\n'
  done
done
cp -a "$wide" "$work/wide-threads"
move=(--host old.example.com=cvs.example.net --port 2401= --path /cvs=/srv/cvs)
run_program rebind --jobs 1 "${move[@]}" "$(hp "$wide")"
expect_status "the wide tree with --jobs 1" 0
alone=$out
run_program rebind --jobs 64 "${move[@]}" "$(hp "$work/wide-threads")"
expect_status "the wide tree with --jobs 64" 0
[[ ${out//wide-threads/wide} == "$alone" ]] || fail "--jobs 64 logs otherwise than --jobs 1"
[[ $(tree_content "$wide") == "$(tree_content "$work/wide-threads")" ]] ||
  fail "--jobs 64 left another tree than --jobs 1"
[[ $alone == *"${T}40 files processed"$'\n'"${T}20 files skipped"$'\n'"${T}0 errors"$'\n' ]] ||
  fail "the wide tree:"$'\n'"$alone"
expect_file "$wide/u3/c/sub/CVS/Root" ":pserver:u3@cvs.example.net:/srv/cvs/c"$'\n'
expect_file "$wide/u3/c/sub/CVS/Repository" "/srv/cvs/c/c/sub"$'\n'

# --- a kill, and the rerun ----------------------------------------------------------------

# Killed at each of its first moves, with a Repository below both paths (the move up a level),
# where only the marks a run leaves tell whether it has moved: the rerun moves every Root and
# every Repository exactly once. Linux only: strace kills the run.
if ! $windows; then
  export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
  make_up() {
    rm -rf "$1"
    put "$1/CVS/Root" ":ext:anna@h:/cvs/repo"$'\n'
    put "$1/CVS/Repository" "/cvs/repo/repo"$'\n'
    local i
    for i in 1 2 3; do
      put "$1/s$i/CVS/Root" ":pserver:u$i@h:2401/cvs/repo"$'\r\n'
      put "$1/s$i/CVS/Repository" "/cvs/repo/repo/s$i"$'\n'
    done
  }
  up=$work/up
  for kill_at in 1 2 3 4 5; do
    make_up "$up"
    set +e
    # In a shell of its own, which says nothing of the kill.
    bash -c '"$@" >/dev/null 2>&1' _ strace -f -qq -o /dev/null \
      -e trace=renameat,renameat2,rename \
      -e inject=renameat,renameat2,rename:signal=KILL:when=$kill_at \
      "${program[@]}" rebind --jobs 1 --path /cvs/repo=/cvs "$up"
    status=$?
    set -e
    [ "$status" -eq 137 ] || fail "the run to be killed at move $kill_at exited $status"
    run_program rebind --path /cvs/repo=/cvs "$up"
    expect_status "the rerun after a kill at move $kill_at" 0
    expect_file "$up/CVS/Root" ":ext:anna@h:/cvs"$'\n'
    expect_file "$up/CVS/Repository" "/cvs/repo"$'\n'
    for i in 1 2 3; do
      expect_file "$up/s$i/CVS/Root" ":pserver:u$i@h:2401/cvs"$'\r\n'
      expect_file "$up/s$i/CVS/Repository" "/cvs/repo/s$i"$'\n'
    done
  done
fi

# --- real working copies --------------------------------------------------------------------

# Two repositories under one parent, a copy of each made by cvs, by :local: and by :fork:, one
# inside the other, the inner one with absolute Repository paths as old clients leave them.
# The parent moves; one run moves both copies by their path.
use_cvs
mkdir -p "$work/import/proj/lib" "$work/import/tools/bin" "$work/cvs"
echo "int a;" >"$work/import/proj/a.c"
echo "int b;" >"$work/import/proj/lib/b.c"
echo "echo t" >"$work/import/tools/bin/t.sh"
for repository in a b; do cvs -d "$work/cvs/$repository" init; done
(cd "$work/import/proj" && cvs_quiet -d "$work/cvs/a" import -m start proj vendor start)
(cd "$work/import/tools" && cvs_quiet -d "$work/cvs/b" import -m start tools vendor start)
(cd "$work" && cvs_quiet -d ":local:$work/cvs/a" checkout -d copy proj)
(cd "$work/copy" && cvs_quiet -d ":fork:$work/cvs/b" checkout -d tools tools)
absolute_repositories "$work/copy/tools" "$work/cvs/b"

mv "$work/cvs" "$work/srv"
if (cd "$work/copy" && cvs -n -q update >/dev/null 2>&1); then
  fail "cvs -n update works before the move; the repositories did not move"
fi
run_program rebind --path "$work/cvs=$work/srv" "$(hp "$work/copy")"
expect_status "the move of the real copies" 0
[[ $out == *"${T}4 files processed"$'\n'"${T}0 files skipped"$'\n'"${T}0 errors"$'\n' ]] ||
  fail "the move of the real copies:"$'\n'"$out"
[ "$(grep -c $'^\tRepository:\t' <<<"$out")" -eq 2 ] ||
  fail "expected 2 Repository lines:"$'\n'"$out"
expect_file "$work/copy/lib/CVS/Root" ":local:$work/srv/a"$'\n'
expect_file "$work/copy/tools/bin/CVS/Root" ":fork:$work/srv/b"$'\n'
expect_file "$work/copy/tools/bin/CVS/Repository" "$work/srv/b/tools/bin"$'\n'
for copy in copy copy/tools; do
  (cd "$work/$copy" && cvs -n update) >"$work/update.log" 2>&1 ||
    fail "cvs -n update in $copy failed: $(cat "$work/update.log")"
  ! grep -q "cannot open directory\|No such file" "$work/update.log" ||
    fail "cvs -n update in $copy: $(cat "$work/update.log")"
done

finish
