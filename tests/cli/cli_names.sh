#!/usr/bin/env bash
# Names as the file system holds them: letters outside any ANSI code page, look-alikes of "."
# and "\", trailing dots, "?", a file named exactly ".#.", paths past the old limits and trees
# deeper than a recursive walk could go. Each run reaches exactly the entries it names, changes
# nothing outside the chosen folder, and its counts and exit status tell the truth.
# Arguments: the command that runs the program.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

old=":pserver:anna@old.example.org:/cvsroot"
new=":ext:bert@new.example.org:/srv/cvs"
long=$(printf 'l%.0s' {1..120})/$(printf 'm%.0s' {1..120})/$(printf 'n%.0s' {1..120})
# The folder names of the table: each holds a working copy's Root and a temporary file.
names=(
  "Проект"                # Cyrillic
  "工作副本"               # CJK
  "．．＼victim"            # fullwidth dots and backslash: best-fit would make it ..\victim
  "．．＼．．"               # ... and ..\.. two levels up
  "trailing."
  "..."
  "what?"
  "$long"
)

parent=$work/parent
chosen=$parent/chosen
put "$chosen/CVS/Root" "$old"$'\n'
for name in "${names[@]}"; do
  put "$chosen/$name/CVS/Root" "$old"$'\n'
  put "$chosen/$name/.#.temp" ""
done
put "$chosen/.#." "exactly the prefix"
# What best-fit names would reach instead: beside the chosen folder and above it.
put "$parent/victim/CVS/Root" "$old"$'\n'
put "$parent/victim/.#.precious" "keep me"
put "$work/CVS/Root" "$old"$'\n'
put "$work/.#.precious" "keep me"
outside_before=$(tree_state "$parent/victim"; cat "$work/CVS/Root" "$work/.#.precious")

count=${#names[@]}
run_program clean "$(host_path "$chosen")"
[ "$status" -eq 0 ] || fail "clean: exit status $status"$'\n'"$out"
[[ $out == *$'\t'"$((count + 1)) files deleted"$'\n\t0 errors\n' ]] || fail "clean:"$'\n'"$out"
for name in "${names[@]}"; do
  [ ! -e "$chosen/$name/.#.temp" ] || fail "clean left $name/.#.temp"
  grep -Fq "${name//\//$separator}" <<<"$out" || fail "the log does not show '$name' as it is"
done
[ ! -e "$chosen/.#." ] || fail "clean left the file named exactly .#."

run_program rebind "$(host_path "$chosen")" "$new"
[ "$status" -eq 0 ] || fail "rebind: exit status $status"$'\n'"$out"
[[ $out == *$'\t'"$((count + 1)) files processed"$'\n\t0 files skipped\n\t0 errors\n' ]] ||
  fail "rebind:"$'\n'"$out"
for name in "${names[@]}"; do expect_file "$chosen/$name/CVS/Root" "$new"; done
[[ $(tree_state "$parent/victim"; cat "$work/CVS/Root" "$work/.#.precious") == "$outside_before" ]] ||
  fail "a run changed files outside the chosen folder"

# A deep tree: Wine's cost per call grows with the depth, so a few hundred levels here; the
# engine's own tests walk far deeper on a small stack.
deep=$work/deep
mkdir "$deep"
levels=300
# Perl makes them relative to where it stands; the shell's cd would look up the whole path each time.
(cd "$deep" && perl -e 'for (1 .. $ARGV[0]) { mkdir "a" or die; chdir "a" or die } open my $f, ">", ".#.bottom" or die' "$levels")
set +e
"${program[@]}" clean "$(host_path "$deep")" >/dev/null 2>"$work/stderr"
status=$?
set -e
[ "$status" -eq 0 ] || fail "clean of $levels levels: exit status $status: $(cat "$work/stderr")"
[ -z "$(find "$deep" -name .#.bottom)" ] || fail "clean of $levels levels left the file at the bottom"

# Output to a console goes as Unicode, in pieces the console can take: one survey of 300
# bindings is one write of some 30,000 characters. Wine's console, on a terminal of its own,
# shows every line; it draws no character outside the Basic Multilingual Plane, so these are
# Latin.
if $windows; then
  many=$work/many
  for i in $(seq -w 1 300); do put "$many/w$i/CVS/Root" ":pserver:user$i@host.example.org:/cvs/m$i"$'\n'; done
  set +e
  script -qec "stty cols 400; $(printf '%q ' "${program[@]}") survey $(printf '%q' "$(host_path "$many")")" \
    /dev/null >"$work/console" 2>&1
  status=$?
  set -e
  [ "$status" -eq 0 ] || fail "survey to a console: exit status $status"
  shown=$(sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g' "$work/console" | tr -d '\r' | grep -c ':/cvs/m[0-9]*' || true)
  [ "$shown" -eq 300 ] || fail "survey to a console showed $shown of 300 bindings"
fi

finish
