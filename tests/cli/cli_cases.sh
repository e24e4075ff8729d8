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
check_case "no arguments" 2 exact "" "tarnmoss-cli: missing command"$'\n'"$try_help"$'\n'
check_case "unknown command" 2 exact "" "tarnmoss-cli: unknown command 'frob'"$'\n'"$try_help"$'\n' frob
check_case "unknown option" 2 exact "" "tarnmoss-cli: unknown option '-x'"$'\n'"$try_help"$'\n' -x
check_case "clean without folder" 2 exact "" \
  "tarnmoss-cli: usage: tarnmoss-cli clean [--dry-run] [--cvs-backups] [--jobs N] FOLDER"$'\n'"$try_help"$'\n' clean
check_case "show with two folders" 2 exact "" \
  "tarnmoss-cli: usage: tarnmoss-cli show FOLDER"$'\n'"$try_help"$'\n' show "$work" "$work"
check_case "rebind without new binding" 2 exact "" \
  "tarnmoss-cli: usage: tarnmoss-cli rebind [--dry-run] [--from OLD_CVSROOT] [--jobs N] FOLDER NEW_CVSROOT"$'\n'"$try_help"$'\n' rebind "$work"
check_case "version" 0 exact "tarnmoss-cli ${TARNMOSS_VERSION:?set by the build}"$'\n' "" --version
check_case "help" 0 lines "Usage: tarnmoss-cli COMMAND [OPTIONS] FOLDER [NEW_CVSROOT]
  tarnmoss-cli clean [--dry-run] [--cvs-backups] [--jobs N] FOLDER
  tarnmoss-cli rebind [--dry-run] [--from OLD_CVSROOT] [--jobs N] FOLDER NEW_CVSROOT
  tarnmoss-cli show FOLDER
  tarnmoss-cli survey [--jobs N] FOLDER" "" --help
# A number of threads from 1 to 256, given as the next word or after "=", is checked before the
# folder: each of these folders exists.
refused="tarnmoss-cli: --jobs takes a number of threads from 1 to 256, not"
check_case "--jobs 0" 2 exact "" "$refused '0'"$'\n'"$try_help"$'\n' clean --jobs 0 "$work"
check_case "--jobs=257" 2 exact "" "$refused '257'"$'\n'"$try_help"$'\n' \
  rebind --jobs=257 "$work" NEW
check_case "--jobs -1" 2 exact "" "$refused '-1'"$'\n'"$try_help"$'\n' survey --jobs -1 "$work"
check_case "--jobs abc" 2 exact "" "$refused 'abc'"$'\n'"$try_help"$'\n' \
  clean --dry-run --jobs abc "$work"
check_case "--jobs=" 2 exact "" "$refused ''"$'\n'"$try_help"$'\n' survey --jobs= "$work"
check_case "--jobs without its number" 2 exact "" \
  "tarnmoss-cli: usage: tarnmoss-cli survey [--jobs N] FOLDER"$'\n'"$try_help"$'\n' survey --jobs
check_case "--jobs after the folder" 2 exact "" \
  "tarnmoss-cli: usage: tarnmoss-cli survey [--jobs N] FOLDER"$'\n'"$try_help"$'\n' \
  survey "$work" --jobs 2
check_case "show takes no --jobs" 2 exact "" \
  "tarnmoss-cli: usage: tarnmoss-cli show FOLDER"$'\n'"$try_help"$'\n' show --jobs 2 "$work"

# --- checks before a run ------------------------------------------------------------------

plain=$work/plain
mkdir -p "$plain/sub"
not_managed="You specify folder not managed by CVS:"$'\n'"$(hp "$plain/$root_tail")"$'\n'
check_case "empty folder text" 2 exact "" "You must define folder for processing"$'\n' clean ""
check_case "missing folder" 2 exact "" \
  "You specifiy not existing folder, please change it:"$'\n'"$(hp "$work/missing")"$'\n' \
  clean "$(hp "$work/missing")"
check_case "folder text that looks like an option" 2 exact "" \
  "You specifiy not existing folder, please change it:"$'\n'"-x"$'\n' clean -x
check_case "rebind outside a working copy" 2 exact "" "$not_managed" rebind "$(hp "$plain")" NEW
check_case "show outside a working copy" 2 exact "" "$not_managed" show "$(hp "$plain")"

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
${T}0 errors" "" clean "$(hp "$clean")"
left=$(cd "$clean" && find . -print | LC_ALL=C sort | tr '\n' ' ')
[[ $left == ". ./.#.dir ./.#.dir/x.c ./.#main.c.1.4 ./CVS ./CVS/Root ./a.c ./sub " ]] ||
  fail "clean left: $left"

check_case "clean of a folder given with trailing separators" 0 exact "Starting deleting of temporary files:

Examining folder:$T$(hp "$plain")
Examining folder:$T$(hp "$plain/sub")

Finished.
${T}0 files deleted
${T}0 errors" "" clean "$(hp "$plain")$separator$separator"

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
${T}0 errors" "" rebind "$(hp "$wc")" "$new"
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
${T}1 errors" "tarnmoss-cli: $(hp "$broken/x/$cvs_root"): $folder_root_cause"$'\n' rebind "$(hp "$broken")" NEW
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
check_case "clean --jobs 1" 0 exact "$(real_log "$clean_log" "Would delete:" "Deleted:")" "" \
  clean --jobs 1 "$(hp "$threads")"
[ -z "$(find "$threads" -name '.#.*')" ] || fail "clean --jobs 1 left temporary files"
check_case "rebind --jobs=8" 0 exact "$(real_log "$rebind_log" "Would modify:" "Modified:")" "" \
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
