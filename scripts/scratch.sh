# shellcheck shell=bash
# Sourced by the tests and the benchmarks: cleanups registered where what they undo is made,
# run however the script ends (the last registered first), and scratch folders made with theirs.

cleanups=()
at_exit() { cleanups+=("$1"); }  # COMMAND, as one string for eval
run_at_exit() {
  local i
  for ((i = ${#cleanups[@]} - 1; i >= 0; i--)); do eval "${cleanups[i]}" || true; done
}
trap run_at_exit EXIT

# A fresh folder in the named variable, removed at exit by the script itself, not by a subshell
# that inherited the list.
make_scratch() {  # VARIABLE [NAME]
  local -n scratch=$1
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/${2:-tarnmoss}.XXXXXX")
  at_exit "[ \"\$BASHPID\" != $$ ] || rm -rf $(printf '%q' "$scratch")"
}
