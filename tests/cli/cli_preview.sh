#!/usr/bin/env bash
# Seeing before doing: a survey of the bindings a tree holds, dry runs that change nothing and
# count what a real run does, and CVS's own merge backups cleaned on request.
# Arguments: the command that runs the program.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

T=$'\t'
old=":pserver:anna@old.example.org:/cvsroot"
new=":ext:bert@new.example.org:/srv/cvs"
tree=$work/tree
put "$tree/CVS/Root" "$old"$'\n'
put "$tree/CVS/Repository" "/cvsroot/proj"$'\n'
put "$tree/a/CVS/Root" "$old"$'\n'
put "$tree/a/CVS/Repository" "/cvsroot/proj/a"$'\n'
put "$tree/b/CVS/Root" "$old"
put "$tree/c/CVS/Root" ":local:/elsewhere"$'\n'
put "$tree/.#.a.c.1.2" ""
put "$tree/a/.#main.c.1.4" "merge backup"
put "$tree/a/.#Makefile.1.2.2.1" "merge backup"
put "$tree/a/.#notes.txt" "no revision"
put "$tree/a/.#main.c.1" "one number"
put "$tree/a/.#main.c.1..2" "not single dots"
mkdir -p "$tree/a/.#dir.1.2"
if ! $windows; then
  # An editor's lock: a link named like a backup is never one.
  ln -s "bert@host.1234:1700000000" "$tree/a/.#main.c"
  ln -s "target" "$tree/a/.#link.c.1.2"
fi

# --- survey ---------------------------------------------------------------------------------

run_program survey "$(host_path "$tree")"
[ "$status" -eq 0 ] || fail "survey: exit status $status"
[[ $out == "2$T$old\\n$T$(host_path "$tree/")"*"
1$T:local:/elsewhere\\n$T$(host_path "$tree/c/$cvs_root")
1$T$old$T$(host_path "$tree/b/$cvs_root")

4 Root files, 3 bindings, 0 Root files unreadable, 0 errors"$'\n' ]] || fail "survey:"$'\n'"$out"
mkdir -p "$tree/d/CVS/Root"
run_program survey "$(host_path "$tree")"
[ "$status" -eq 1 ] || fail "survey with an unreadable Root: exit status $status"
[[ $out == *$'\n'"5 Root files, 3 bindings, 1 Root files unreadable, 0 errors"$'\n' ]] ||
  fail "survey with an unreadable Root:"$'\n'"$out"
rmdir "$tree/d/CVS/Root"

# --- dry runs -------------------------------------------------------------------------------

# Each command's dry run leaves the tree as it was, and its figures are a real run's on a copy.
for command in "clean" "clean --cvs-backups" "rebind" "rebind --from $old"; do
  read -r operation option <<<"$command"
  arguments=("$operation")
  [ -n "${option:-}" ] && arguments+=(${option%% *})
  [[ ${option:-} == --from* ]] && arguments+=("$old")
  copy=$work/copy
  rm -rf "$copy"
  cp -a "$tree" "$copy"
  operands=("$(host_path "$copy")")
  [ "$operation" = rebind ] && operands+=("$new")
  before=$(tree_state "$copy")
  run_program "${arguments[@]}" --dry-run "${operands[@]}"
  dry_status=$status dry=$out
  [[ $(tree_state "$copy") == "$before" ]] || fail "$command --dry-run changed the tree"
  [[ ${dry%%$'\n'*} == "Dry run: nothing is changed on disk." ]] || fail "$command --dry-run: first line '${dry%%$'\n'*}'"
  grep -Eq $'^\t(Deleted|Modified|Repository):' <<<"$dry" && fail "$command --dry-run logs a real change"
  run_program "${arguments[@]}" "${operands[@]}"
  [ "$status" -eq "$dry_status" ] || fail "$command: exit status $status, the dry run's $dry_status"
  [[ ${out##*Finished.} == "${dry##*Finished.}" ]] ||
    fail "$command: the figures differ from the dry run's:"$'\n'"${out##*Finished.}"$'\n'"${dry##*Finished.}"
  [ "$(grep -c $'^\t' <<<"$out")" -eq "$(grep -c $'^\t' <<<"$dry")" ] ||
    fail "$command: the dry run has a different number of file lines"
done

# --- CVS's merge backups ----------------------------------------------------------------------

run_program clean "$(host_path "$tree")"
[[ $out == *"${T}1 files deleted"* ]] || fail "clean without --cvs-backups: $out"
run_program clean --cvs-backups "$(host_path "$tree")"
[[ $out == *"${T}2 files deleted"$'\n'"${T}0 errors"$'\n' ]] || fail "clean --cvs-backups: $out"
left=$(cd "$tree/a" && find . -mindepth 1 -maxdepth 1 -name '.#*' | LC_ALL=C sort | tr '\n' ' ')
want="./.#dir.1.2 ./.#main.c.1 ./.#main.c.1..2 ./.#notes.txt "
$windows || want="./.#dir.1.2 ./.#link.c.1.2 ./.#main.c ./.#main.c.1 ./.#main.c.1..2 ./.#notes.txt "
[[ $left == "$want" ]] || fail "clean --cvs-backups left: $left"

finish
