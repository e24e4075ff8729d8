#!/usr/bin/env bash
# tarnmoss-cli as a process: exit statuses, the log on standard output, messages on standard
# error, over small trees in a temporary folder. Arguments: the command that runs the program.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

T=$'\t'
hp() { host_path "$1"; }

all_lines_in() {
  local line
  while IFS= read -r line; do
    grep -Fxq -- "$line" <<<"$1" || return 1
  done <<<"$2"
}

# One case: name, expected exit status, how standard output is compared (exact; sorted: the
# order of a folder's entries aside; lines: each expected line is there), expected standard
# output, expected standard error, then the program's arguments.
check_case() {
  local name=$1 want_status=$2 mode=$3 want_out=$4 want_err=$5
  shift 5
  run_program "$@"
  [ "$status" -eq "$want_status" ] || fail "$name: exit status $status, expected $want_status"
  case $mode in
    exact) [[ $out == "$want_out" ]] ;;
    sorted) [[ $(sorted_log "$out"; printf x) == "$(sorted_log "$want_out"; printf x)" ]] ;;
    lines) all_lines_in "$out" "$want_out" ;;
  esac || fail "$name: standard output differs"$'\n'"--- got:"$'\n'"$out"$'\n'"--- expected:"$'\n'"$want_out"
  [[ $err == "$want_err" ]] || fail "$name: standard error '$err', expected '$want_err'"
}

# --- command line -------------------------------------------------------------------------

try_help="Try 'tarnmoss-cli --help'."
# A wrong use names what is wrong, then how to get help: exit 2, nothing on standard output,
# nothing run. WORK stands for an existing folder (a working copy), in the message too.
mkdir -p "$work/CVS"
printf '%s\n' ":local:/cvs" >"$work/CVS/Root"
while IFS='|' read -r message line; do
  read -ra words <<<"${line//WORK/$work}"
  check_case "wrong use: $line" 2 exact "" "tarnmoss-cli: ${message//WORK/$work}"$'\n'"$try_help"$'\n' \
    "${words[@]}"
done <<'TABLE'
missing command|
unknown command 'frob'|frob
unknown option '-x'|-x
unknown option '--bogus'|clean --bogus WORK
unknown option '-x'|clean -x
unknown option '--dry'|rebind --dry WORK :local:/new
show takes no option '--jobs'|show --jobs 2 WORK
survey takes no option '--dry-run'|survey --dry-run WORK
clean takes no option '--force'|clean --force WORK
missing FOLDER|clean
missing FOLDER|clean --dry-run --jobs 2
missing FOLDER and NEW_CVSROOT|rebind
missing NEW_CVSROOT after 'WORK'|rebind WORK
missing NEW_CVSROOT after 'WORK'|rebind --jobs 2 WORK
extra operand 'WORK'|show WORK WORK
extra operand 'x'|rebind WORK :local:/new x
option '--dry-run' after the operands: options go before FOLDER|clean WORK --dry-run
option '--dry-run' after the operands: options go before FOLDER|rebind WORK --dry-run
option '--jobs' after the operands: options go before FOLDER|rebind WORK --jobs=4
option '--from' after the operands: options go before FOLDER|rebind WORK :local:/new --from x
option '--jobs' after the operands: options go before FOLDER|survey WORK --jobs 2
option '--jobs' requires an argument|survey --jobs
option '--from' requires an argument|rebind --dry-run --from
option '--dry-run' doesn't allow an argument|clean --dry-run=yes WORK
--jobs takes a number of threads from 1 to 256, not '0'|clean --jobs 0 WORK
--jobs takes a number of threads from 1 to 256, not '257'|rebind --jobs=257 WORK :local:/new
--jobs takes a number of threads from 1 to 256, not '-1'|survey --jobs -1 WORK
--jobs takes a number of threads from 1 to 256, not 'abc'|clean --dry-run --jobs abc WORK
--jobs takes a number of threads from 1 to 256, not ''|survey --jobs= WORK
option '--host' takes OLD=NEW, not 'old'|rebind --host old WORK
option '--path' takes OLD=NEW, not '/cvs'|rebind --path=/cvs WORK
option '--host' given twice|rebind --host a=b --host c=d WORK
option '--force' does not go with the field options|rebind --force --host a=b WORK
option '--from' does not go with the field options|rebind --host a=b --from x WORK
option '--port' requires an argument|rebind --port
option '--user' after the operands: options go before FOLDER|rebind WORK --user a=b
extra operand ':local:/new'|rebind --host a=b WORK :local:/new
missing FOLDER|rebind --path /a=/b
clean takes no option '--host'|clean --host a=b WORK
survey takes no option '--method'|survey --method ext=fork WORK
TABLE
expect_file "$work/CVS/Root" ":local:/cvs"$'\n'

# --help and --version work after any command word, wherever they stand before "--".
help_lines="Usage: tarnmoss-cli COMMAND [OPTIONS] FOLDER [NEW_CVSROOT]
  tarnmoss-cli clean [--dry-run] [--cvs-backups] [--jobs N] FOLDER
  tarnmoss-cli rebind [--dry-run] [--force] [--from OLD_CVSROOT] [--jobs N]
                      FOLDER NEW_CVSROOT
  tarnmoss-cli rebind [--dry-run] [--jobs N] FIELD... FOLDER
  tarnmoss-cli show FOLDER
  tarnmoss-cli survey [--jobs N] FOLDER"
version="tarnmoss-cli ${TARNMOSS_VERSION:?set by the build}"$'\n'
while IFS='|' read -r shows line; do
  read -ra words <<<"${line//WORK/$work}"
  if [ "$shows" = help ]; then
    check_case "$line" 0 lines "$help_lines" "" "${words[@]}"
  else
    check_case "$line" 0 exact "$version" "" "${words[@]}"
  fi
done <<'TABLE'
help|--help
help|-h
help|clean --help
help|show --help
help|survey --help
help|rebind --help
help|clean -h
help|clean --dry-run --help WORK
help|rebind WORK --help
help|rebind --host a=b --help
version|--version
version|clean --version
version|survey --jobs 2 --version
TABLE
# The help fits a terminal of 80 columns.
run_program --help
wide=$(awk 'length($0) > 79' <<<"$out")
[ -z "$wide" ] || fail "--help: lines wider than 79 columns:"$'\n'"$wide"
# After "--" every word is an operand, one beginning with "-" too.
check_case "-- before an operand" 2 exact "" "tarnmoss-cli: cannot open the folder '--help'"$'\n' \
  clean -- --help

# --- checks before a run ------------------------------------------------------------------

plain=$work/plain
mkdir -p "$plain/sub" "$work/unreadable/CVS/Root"
put "$work/too-long/CVS/Root" "$(printf '%*s' 65537 '' | tr ' ' x)"$'\n'
# A folder that fails its checks is said in the command line's own words: exit 2, no run.
not_managed="tarnmoss-cli: not a CVS working copy: '$(hp "$plain/$root_tail")' is missing"$'\n'
check_case "empty folder text" 2 exact "" "tarnmoss-cli: FOLDER is empty"$'\n' clean ""
check_case "missing folder" 2 exact "" \
  "tarnmoss-cli: cannot open the folder '$(hp "$work/missing")'"$'\n' clean "$(hp "$work/missing")"
check_case "rebind outside a working copy" 2 exact "" "$not_managed" \
  rebind "$(hp "$plain")" :local:/new
check_case "show outside a working copy" 2 exact "" "$not_managed" show "$(hp "$plain")"
check_case "a binding that cannot be read" 2 exact "" \
  "tarnmoss-cli: cannot read the binding in '$(hp "$work/unreadable/$root_tail")'"$'\n' \
  show "$(hp "$work/unreadable")"
check_case "a binding longer than any" 2 exact "" \
  "tarnmoss-cli: the binding in '$(hp "$work/too-long/$root_tail")' is longer than 65536 bytes"$'\n' \
  rebind "$(hp "$work/too-long")" :local:/new

# --- cleaning -----------------------------------------------------------------------------

clean=$work/clean
put "$clean/a.c" "int a;"
put "$clean/.#.a.c.1.2" "old"
put "$clean/.#main.c.1.4" "a backup CVS made in a merge: only three-character prefixes go"
put "$clean/.#.1" ""
put "$clean/CVS/Root" "/cvsroot"$'\n'
put "$clean/CVS/.#.Entries.Log" ""
put "$clean/.#.dir/x.c" "int x;"
put "$clean/sub/.#.cvsignore.1.2" ""
check_case "clean deletes the temporary files" 0 sorted "Starting deleting of temporary files:

Examining folder:$T$(hp "$clean")
${T}Deleted:$T$(hp "$clean/.#.a.c.1.2")
${T}Deleted:$T$(hp "$clean/.#.1")
Examining folder:$T$(hp "$clean/CVS")
${T}Deleted:$T$(hp "$clean/CVS/.#.Entries.Log")
Examining folder:$T$(hp "$clean/.#.dir")
Examining folder:$T$(hp "$clean/sub")
${T}Deleted:$T$(hp "$clean/sub/.#.cvsignore.1.2")

Finished.
${T}4 files deleted
${T}0 errors
" "" clean "$(hp "$clean")"
left=$(cd "$clean" && find . -print | LC_ALL=C sort | tr '\n' ' ')
[[ $left == ". ./.#.dir ./.#.dir/x.c ./.#main.c.1.4 ./CVS ./CVS/Root ./a.c ./sub " ]] ||
  fail "clean left: $left"

check_case "clean of a folder given with trailing separators" 0 exact "Starting deleting of temporary files:

Examining folder:$T$(hp "$plain")
Examining folder:$T$(hp "$plain/sub")

Finished.
${T}0 files deleted
${T}0 errors
" "" clean "$(hp "$plain")$separator$separator"

# Output that never arrived must not pass for a clean run.
set +e
"${program[@]}" clean "$(hp "$plain")" >/dev/full 2>"$work/stderr"
status=$?
set -e
read_program_text err "$work/stderr"
[ "$status" -eq 1 ] || fail "clean to a full disk: exit status $status, expected 1"
[[ $err == "tarnmoss-cli: cannot write to standard output"$'\n' ]] ||
  fail "clean to a full disk: standard error '$err'"

# Paths past the platform's old limit are reached like any other.
deep=$work/deep
mkdir "$deep"
level=$(printf 'd%.0s' {1..99})
levels=0
while [ "$(hp "$deep" | wc -c)" -lt $((path_limit + 100)) ]; do
  deep+=/$level
  levels=$((levels + 1))
done
long_name=.#.$(printf 'x%.0s' {1..150})
# Made one level at a time: the system's own calls refuse paths this long.
(
  cd "$work/deep"
  for ((i = 0; i < levels; i++)); do mkdir $level && cd $level; done
  : >"$long_name"
)
check_case "clean of a file beyond the old path limit" 0 lines "${T}Deleted:$T$(hp "$deep")$separator$long_name
${T}1 files deleted
${T}0 errors" "" clean "$(hp "$work/deep")"
[ -z "$(find "$work/deep" -name "$long_name")" ] || fail "the deep temporary file is still there"

# --- rebinding ----------------------------------------------------------------------------

old=":pserver:anonymous@old.example.org:/cvsroot"
new=":ext:me@new.example.org:/srv/cvs root "
wc=$work/wc
put "$wc/CVS/Root" "$old"$'\n'
put "$wc/CVS/Repository" "proj"$'\n'
put "$wc/CVS/Entries" "/a.c/1.1///"$'\n'
put "$wc/a.c" "int a;"
put "$wc/sub/CVS/Root" "$old"$'\r\n'
put "$wc/sub/deeper/CVS/Root" ":pserver:anonymous@other.example.org:/cvsroot"$'\n'
put "$wc/nolf/CVS/Root" "$old"
put "$wc/myCVS/Root" "$old"$'\n'
mkdir -p "$wc/empty/CVS"
put "$wc/sub2/cvs/hidden/CVS/Root" "$old"$'\n'
# A versioned folder named cvs: where case counts it is no CVS folder and is entered.
if $windows; then
  versioned_cvs=""
  rebound=3
  hidden_after="$old"$'\n'
else
  versioned_cvs="
Examining folder:$T$(hp "$wc/sub2/cvs")
Examining folder:$T$(hp "$wc/sub2/cvs/hidden")
${T}Modified:$T$(hp "$wc/sub2/cvs/hidden/$cvs_root")"
  rebound=4
  hidden_after=$new
fi
check_case "show prints the trimmed binding" 0 exact "$old"$'\n' "" show "$(hp "$wc")"
check_case "rebind rewrites the Root files of the current binding" 0 sorted "Starting changing CVSROOT:

Examining folder:$T$(hp "$wc")
${T}Modified:$T$(hp "$wc/$cvs_root")
Examining folder:$T$(hp "$wc/sub")
${T}Modified:$T$(hp "$wc/sub/$cvs_root")
Examining folder:$T$(hp "$wc/sub/deeper")
${T}Skipped:$T$(hp "$wc/sub/deeper/$cvs_root")
Examining folder:$T$(hp "$wc/nolf")
${T}Skipped:$T$(hp "$wc/nolf/$cvs_root")
Examining folder:$T$(hp "$wc/myCVS")
${T}Modified:$T$(hp "$wc/myCVS/Root")
Examining folder:$T$(hp "$wc/empty")
Examining folder:$T$(hp "$wc/sub2")$versioned_cvs

Finished.
${T}$rebound files processed
${T}2 files skipped
${T}0 errors
" "" rebind "$(hp "$wc")" "$new"
expect_file "$wc/CVS/Root" "$new"
expect_file "$wc/sub/CVS/Root" "$new"
expect_file "$wc/myCVS/Root" "$new"
expect_file "$wc/sub/deeper/CVS/Root" ":pserver:anonymous@other.example.org:/cvsroot"$'\n'
expect_file "$wc/nolf/CVS/Root" "$old"
expect_file "$wc/sub2/cvs/hidden/CVS/Root" "$hidden_after"
check_case "show after rebind" 0 exact "${new% }"$'\n' "" show "$(hp "$wc")"

broken=$work/broken
put "$broken/CVS/Root" "$old"$'\n'
mkdir -p "$broken/x/CVS/Root"
# The error leaves the chosen folder's own Root for a rerun, which says so last; standard error
# says why (Wine's message for a folder opened as a file).
folder_root_cause="not a regular file"
$windows && folder_root_cause="Access denied."
check_case "rebind of a Root that is a folder" 1 exact "Starting changing CVSROOT:

Examining folder:$T$(hp "$broken")
Examining folder:$T$(hp "$broken/x")
${T}Error:$T$(hp "$broken/x/$cvs_root")
${T}Left until a run without errors:$T$(hp "$broken/$cvs_root")

Finished.
${T}0 files processed
${T}0 files skipped
${T}1 errors
" "tarnmoss-cli: $(hp "$broken/x/$cvs_root"): $folder_root_cause"$'\n' rebind "$(hp "$broken")" :local:/new
[ -d "$broken/x/CVS/Root" ] || fail "the Root folder is gone"
expect_file "$broken/CVS/Root" "$old"$'\n'

# Only a binding that reads back as written is written.
unreadable_bindings=($'two\nlines' $'carriage\rreturn')
# A Windows command line holds at most 32,767 characters.
$windows || unreadable_bindings+=("$(printf '%*s' 70000 '' | tr ' ' x)")
for binding in "${unreadable_bindings[@]}"; do
  case $binding in
    *$'\n'* | *$'\r'*) message="tarnmoss-cli: The new CVSROOT holds a line break, NUL or Ctrl-Z, after which a Root file's binding would not read back" ;;
    *) message="tarnmoss-cli: The new CVSROOT is longer than 65536 bytes" ;;
  esac
  check_case "rebind to a binding that cannot read back" 2 exact "" "$message"$'\n' \
    rebind "$(hp "$broken")" "$binding"
done
expect_file "$broken/CVS/Root" "$old"$'\n'

# A binding CVS would refuse is refused with CVS's message, and nothing changes; --force writes it
# as typed all the same. What CVS takes but is probably a mistake gets a warning, and the run
# goes on.
checked=$work/checked
put "$checked/CVS/Root" "$old"$'\n'
refused="tarnmoss-cli: CVS cannot use NEW_CVSROOT:"
force_hint="tarnmoss-cli: --force writes it as typed all the same"$'\n'
while IFS='|' read -r binding message; do
  check_case "rebind to '$binding'" 2 exact "" "$refused $message"$'\n'"$force_hint" \
    rebind "$(hp "$checked")" "$binding"
done <<'TABLE'
:psever:bob@h:/cvs|Unknown method (`psever') in CVSROOT.
|CVSROOT must be an absolute pathname (not `') when using local access method.
:pserver:bob@h:0/cvs|CVSROOT may only specify a positive, non-zero, integer port (not `0'). Perhaps you entered a relative pathname?
:ext:bob:secret@h:/cvs|CVSROOT password specification is only valid for pserver connection method.
TABLE
expect_file "$checked/CVS/Root" "$old"$'\n'
warning="tarnmoss-cli: warning:"
while IFS='|' read -r binding message; do
  check_case "rebind --dry-run to '$binding'" 0 lines "${T}1 files processed" \
    "$warning $message"$'\n' rebind --dry-run "$(hp "$checked")" "$binding"
done <<'TABLE'
:pserver:bob:secret@h:/cvs|The new CVSROOT holds a password, which would stand in the clear in every Root file it is written to
c:/cvs|CVS reads the new CVSROOT as the ext method to the host `c', not as a path on drive c:
:ext;CVS_RSH=ssh:bob@h:/cvs|CVS 1.11 ignores the method options of the new CVSROOT (CVS_RSH=ssh); CVS 1.12.7 and later read them
TABLE
check_case "rebind --force" 0 lines "${T}Modified:$T$(hp "$checked/$cvs_root")" \
  "$warning CVS cannot use NEW_CVSROOT: Unknown method (\`psever') in CVSROOT."$'\n' \
  rebind --force "$(hp "$checked")" ":psever:bob@h:/cvs"
expect_file "$checked/CVS/Root" ":psever:bob@h:/cvs"
# survey says which bindings CVS cannot use.
check_case "survey of a binding CVS cannot use" 0 exact \
  "1$T:psever:bob@h:/cvs$T$(hp "$checked/$cvs_root")${T}CVS cannot use it: Unknown method (\`psever') in CVSROOT.

1 Root files, 1 bindings, 0 Root files unreadable, 0 errors
" "" survey "$(hp "$checked")"

# A binding to replace is only matched: one CVS would refuse gets a warning, as no Root file CVS
# wrote can hold it, and the run goes on.
check_case "rebind --from a binding CVS cannot use" 0 lines "${T}1 files processed" \
  "$warning CVS cannot use OLD_CVSROOT, so no Root file it wrote holds it: Unknown method (\`psever') in CVSROOT."$'\n' \
  rebind --dry-run --from ":psever:bob@h:/cvs" "$(hp "$checked")" :local:/new

# A password in a binding the program shows, which it did not just receive, reads ****. Two
# bindings apart by their passwords alone are still two (ties in the order of their text).
secret=$work/secret
put "$secret/CVS/Root" ":pserver:bob:s3cret@h:/cvs"$'\n'
put "$secret/sub/CVS/Root" ":pserver:bob:other@h:/cvs"$'\n'
check_case "show masks a password" 0 exact ":pserver:bob:****@h:/cvs"$'\n' "" show "$(hp "$secret")"
check_case "survey masks a password" 0 exact \
  "1$T:pserver:bob:****@h:/cvs\\n$T$(hp "$secret/sub/$cvs_root")
1$T:pserver:bob:****@h:/cvs\\n$T$(hp "$secret/$cvs_root")

2 Root files, 2 bindings, 0 Root files unreadable, 0 errors
" "" survey "$(hp "$secret")"

# The values of a rebinding by field are checked before the run: one that no binding CVS reads
# can hold is refused, and so is a change that changes nothing.
while IFS='|' read -r message line; do
  read -ra words <<<"${line//WORK/$(hp "$checked")}"
  check_case "rebind by field: $line" 2 exact "" "tarnmoss-cli: $message"$'\n' "${words[@]}"
done <<'TABLE'
--host: 'a_b' is no host name CVS takes|rebind --host a_b=new WORK
--host: 'new:2401' is no host name CVS takes|rebind --host old=new:2401 WORK
--port: '0' is no port CVS takes: a number from 1 to 65535, or nothing for none|rebind --port 2401=0 WORK
--method: 'psever' is no method CVS knows|rebind --method pserver=psever WORK
--user: 'a@b' is no user name a CVSROOT can hold: '@', ':' and '/' end it|rebind --user a=a@b WORK
--path: 'srv' is no absolute path|rebind --path /cvs=srv WORK
every field keeps its value: nothing would change|rebind --host h=h --port=2401=2401 WORK
TABLE
expect_file "$checked/CVS/Root" ":psever:bob@h:/cvs"

# The repository path is CVS's: from the first '/' after the method, '@' and ':' in it, and a
# drive after the host (as CVSNT writes it) its own. The absolute Repository beside each Root
# follows it.
while IFS='|' read -r old_root repository new_root moved; do
  moving=$work/moving
  rm -rf "$moving"
  put "$moving/CVS/Root" "$old_root"$'\n'
  put "$moving/CVS/Repository" "$repository"$'\n'
  run_program rebind "$(hp "$moving")" "$new_root"
  [ "$status" -eq 0 ] || fail "rebind from '$old_root': exit status $status: $err"
  expect_file "$moving/CVS/Root" "$new_root"
  expect_file "$moving/CVS/Repository" "$moved"$'\n'
done <<'TABLE'
:ext:host:/cvs/a@b/c|/cvs/a@b/c/mod|:ext:host:/srv/new|/srv/new/mod
:ext:host:/cvs/a@b|/cvs/a@b/mod|:ext:host:/srv/new|/srv/new/mod
:pserver:u@h:c:/cvs|c:/cvs/mod|:pserver:u@h:/srv/new|/srv/new/mod
TABLE

# --- threads for the walk ---------------------------------------------------------------

# The log, its order included, and its figures are the same with any number of threads: runs
# with --jobs are held against runs without it over the same tree.
threads=$work/threads
for top in a b c; do
  for sub in x y; do
    put "$threads/$top/$sub/CVS/Root" "$old"$'\n'
    put "$threads/$top/$sub/.#.f.c.1.2" ""
    put "$threads/$top/$sub/f.c" "int f;"
    put "$threads/$top/$sub/deep/CVS/Root" ":pserver:anonymous@other.example.org:/cvsroot"$'\n'
  done
done
put "$threads/CVS/Root" "$old"$'\n'
check_case "survey of the tree for threads" 0 lines \
  "13 Root files, 2 bindings, 0 Root files unreadable, 0 errors" "" survey "$(hp "$threads")"
survey_log=$out
check_case "clean --dry-run of the tree for threads" 0 lines "${T}6 files deleted
${T}0 errors" "" clean --dry-run "$(hp "$threads")"
clean_log=$out
check_case "rebind --dry-run of the tree for threads" 0 lines "${T}7 files processed
${T}6 files skipped
${T}0 errors" "" rebind --dry-run "$(hp "$threads")" "$new"
rebind_log=$out
for jobs in "--jobs 1" --jobs=8 "--jobs 256"; do
  read -ra jobs_args <<<"$jobs"
  check_case "survey $jobs" 0 exact "$survey_log" "" survey "${jobs_args[@]}" "$(hp "$threads")"
  check_case "clean --dry-run $jobs" 0 exact "$clean_log" "" \
    clean --dry-run "${jobs_args[@]}" "$(hp "$threads")"
  check_case "rebind --dry-run $jobs" 0 exact "$rebind_log" "" \
    rebind --dry-run "${jobs_args[@]}" "$(hp "$threads")" "$new"
done

# Real runs log what the dry runs said they would do, in the same order.
real_log() {  # DRY_RUN_LOG WOULD DONE
  local log=${1#"Dry run: nothing is changed on disk."$'\n'}
  printf '%s' "${log//$'\t'"$2"$'\t'/$'\t'"$3"$'\t'}"
}
check_case "clean --jobs 1" 0 exact "$(real_log "$clean_log" "Would delete:" "Deleted:")"$'\n' "" \
  clean --jobs 1 "$(hp "$threads")"
[ -z "$(find "$threads" -name '.#.*')" ] || fail "clean --jobs 1 left temporary files"
check_case "rebind --jobs=8" 0 exact "$(real_log "$rebind_log" "Would modify:" "Modified:")"$'\n' "" \
  rebind --jobs=8 "$(hp "$threads")" "$new"
for top in a b c; do
  for sub in x y; do
    expect_file "$threads/$top/$sub/CVS/Root" "$new"
    expect_file "$threads/$top/$sub/deep/CVS/Root" \
      ":pserver:anonymous@other.example.org:/cvsroot"$'\n'
  done
done
expect_file "$threads/CVS/Root" "$new"

finish
