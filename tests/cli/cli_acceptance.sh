#!/usr/bin/env bash
# Real CVS working copies made by cvs: after the repository moves, tarnmoss-cli rebind points
# the copy at the new place and cvs works in it again; a copy nested inside it that is bound
# elsewhere is left alone. Arguments: the command that runs the program.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

use_cvs

# A repository with a module of nested folders, and a second one for the nested copy.
mkdir -p "$work/import/lib/util" "$work/import/doc" "$work/other-import/src"
echo "int a;" >"$work/import/a.c"
echo "int b;" >"$work/import/lib/b.c"
echo "int u;" >"$work/import/lib/util/u.c"
echo "notes" >"$work/import/doc/notes.txt"
echo "int v;" >"$work/other-import/src/v.c"
for repository in repo other; do cvs -d "$work/$repository" init; done
(cd "$work/import" && cvs_quiet -d "$work/repo" import -m start proj vendor start)
(cd "$work/other-import" && cvs_quiet -d "$work/other" import -m start vendor vendor start)
(cd "$work" && cvs_quiet -d "$work/repo" checkout -d wc proj)
(cd "$work/wc" && cvs_quiet -d "$work/other" checkout -d vendor vendor)
# A copy as old clients leave it, with absolute Repository paths.
(cd "$work" && cvs_quiet -d "$work/repo" checkout -d absolute proj)
absolute_repositories "$work/absolute" "$work/repo"

mv "$work/repo" "$work/moved"
new_root=$work/moved
# A change committed to the moved repository, which the rebound copy must then bring in.
(cd "$work" && cvs_quiet -d "$new_root" checkout -d second proj)
echo "int b = 2;" >"$work/second/lib/b.c"
(cd "$work/second" && cvs_quiet commit -m change lib/b.c)

if (cd "$work/wc" && cvs -q update >/dev/null 2>&1); then
  fail "cvs update works before the rebinding; the repository did not move"
fi

run_program rebind "$(host_path "$work/wc")" "$new_root"
[ "$status" -eq 0 ] || fail "rebind exited $status: $err"
[[ $out == *$'\t4 files processed\n\t2 files skipped\n\t0 errors\n' ]] ||
  fail "unexpected summary:"$'\n'"$out"

(cd "$work/wc" && cvs -q update) >"$work/update.log" 2>&1 ||
  fail "cvs update in the rebound copy failed: $(cat "$work/update.log")"
expect_file "$work/wc/lib/b.c" "int b = 2;"$'\n'
(cd "$work/wc/vendor" && cvs -q update) >"$work/update.log" 2>&1 ||
  fail "cvs update in the nested copy failed: $(cat "$work/update.log")"

# The absolute Repository paths follow the repository, and cvs finds every folder again.
run_program rebind "$(host_path "$work/absolute")" "$new_root"
[ "$status" -eq 0 ] || fail "rebind of the absolute copy exited $status: $err"
[ "$(grep -c $'^\tRepository:\t' <<<"$out")" -eq 4 ] ||
  fail "expected 4 Repository lines:"$'\n'"$out"
(cd "$work/absolute" && cvs -q update) >"$work/update.log" 2>&1 ||
  fail "cvs update in the absolute copy failed: $(cat "$work/update.log")"
grep -q "cannot open directory" "$work/update.log" && fail "cvs skipped folders: $(cat "$work/update.log")"
expect_file "$work/absolute/lib/b.c" "int b = 2;"$'\n'
expect_file "$work/absolute/lib/util/CVS/Repository" "$new_root/proj/lib/util"$'\n'

roots=0
while IFS= read -r root; do
  roots=$((roots + 1))
  case $root in
    "$work/wc/vendor/"*) expect_file "$root" "$work/other"$'\n' ;;
    *) expect_file "$root" "$new_root" ;;
  esac
done < <(find "$work/wc" -path '*/CVS/Root')
[ "$roots" -eq 6 ] || fail "$roots Root files in the copies, expected 6"

# A module with versioned folders named cvs and Cvs. Where case counts they are no CVS folders:
# they are entered and rebound like any other. (No Windows file system holds them beside CVS.)
if ! $windows; then
  mkdir -p "$work/cased-import/cvs/inner" "$work/cased-import/Cvs"
  echo "int x;" >"$work/cased-import/cvs/inner/x.c"
  echo "int y;" >"$work/cased-import/Cvs/y.c"
  echo "int z;" >"$work/cased-import/z.c"
  cvs -d "$work/cased" init
  (cd "$work/cased-import" && cvs_quiet -d "$work/cased" import -m start cased vendor start)
  (cd "$work" && cvs_quiet -d "$work/cased" checkout -d cased-wc cased)
  mv "$work/cased" "$work/cased-moved"
  run_program rebind "$work/cased-wc" "$work/cased-moved"
  [ "$status" -eq 0 ] || fail "rebind of the copy with cvs folders exited $status: $err"
  [[ $out == *$'\t4 files processed\n\t0 files skipped\n\t0 errors\n' ]] ||
    fail "rebind of the copy with cvs folders:"$'\n'"$out"
  while IFS= read -r root; do
    expect_file "$root" "$work/cased-moved"
  done < <(find "$work/cased-wc" -path '*/CVS/Root')
  (cd "$work/cased-wc" && cvs -q update) >"$work/update.log" 2>&1 ||
    fail "cvs update in the copy with cvs folders failed: $(cat "$work/update.log")"
  run_program survey "$work/cased-wc"
  [[ $out == "4"$'\t'"$work/cased-moved"$'\t'* ]] || fail "survey of the copy with cvs folders: $out"
fi

finish
