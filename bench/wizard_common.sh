# shellcheck shell=bash
# Shared by the wizard's benchmarks (sourced): the programs, a tree of FOLDERS folders (1,000 to
# a top folder) in a scratch folder, the command line's cleaning run over it, and the wizard's
# cleaning run started from outside as a user would (folder typed, cleaning picked, Next).
# Sets: build, cli, exe, probe_exe, prefix, work, tree, wine_tree. Needs: folders.
build=$PWD/build/win64
cli=${TARNMOSS_CLI:-$build/tarnmoss-cli.exe}
exe=${TARNMOSS_WIZARD:-$build/Tarnmoss.exe}
probe_exe=$build/tests/wizard/window_probe.exe
prefix=$build/wineprefix
# shellcheck source=../scripts/outside_driver.sh
source scripts/outside_driver.sh
for file in "$cli" "$exe" "$probe_exe" "$build/log_box_cost.exe"; do
  [ -f "$file" ] || die "$file is missing: build win64 first"
done
"$(dirname "$wine_run")/wine-gui-prefix" "$prefix"

make_scratch work tarnmoss-bench
tree=$work/tree
per_folder=1000
for ((top = 0; top * per_folder < folders; top++)); do
  mkdir -p "$tree/d$top"
  (cd "$tree/d$top" && seq -f 'sub%04g' 1 $((per_folder - 1)) | xargs mkdir)
done
wine_tree="Z:${tree//\//\\}"
echo "tree: $(find "$tree" -type d | wc -l) folders"

now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
min() { calc "($1 < $2) ? $1 : $2"; }

# The command line's run, without its start-up, which is measured apart like the wizard's;
# its log goes to WORK/cli.log.
cli_run() {
  local start startup end
  "$wine_run" "$prefix" "$cli" --help >/dev/null
  start=$(now); "$wine_run" "$prefix" "$cli" --help >/dev/null; startup=$(calc "$(now) - $start")
  start=$(now); "$wine_run" "$prefix" "$cli" clean "$wine_tree" >"$work/cli.log"; end=$(now)
  calc "$end - $start - $startup"
}

# The scan's end, seen from outside: a temporary file in the last folder the scan enters (the
# command line's log tells which), whose deletion is the scan's last act. Makes the file anew.
scan_end_marker=""
place_scan_end_marker() {
  local last
  last=$(grep -a $'^Examining folder:\t' "$work/cli.log" | tail -n1 | cut -f2 | tr -d '\r')
  [ -n "$last" ] || die "the command line's log names no folder"
  last=${last#Z:}
  scan_end_marker="${last//\\//}/.#.scan-end"
  : >"$scan_end_marker"
}
# In the background: writes the time the marker went to the file.
note_scan_end() {  # FILE
  local marker=$scan_end_marker
  (while [ -e "$marker" ]; do rest 0.02; done; now >"$1") &
}

# Starts Tarnmoss.exe and chooses cleaning of the tree; Next is the caller's, so that it can
# note the time.
start_wizard_cleaning() {
  start_tarnmoss >&2
  type_into "$kFolderBox" "$wine_tree"
  click Tarnmoss "$IDC_OPERATION"
  xdotool key Down Return
}
# After a run: checks the log's start, then quits with Exit and Yes.
end_wizard() {
  local log_start
  log_start=$(probe text Tarnmoss "$kCleaningLogBox" | sed -n 1p)
  [ "$log_start" = "Starting deleting of temporary files:" ] || die "the wizard ran \"$log_start\""
  quit_tarnmoss
}
