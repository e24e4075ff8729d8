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

# A command that ends the script under set -e names itself: many fail without a word (Wine's
# tools with WINEDEBUG=-all, a lookup in a test).
say_failed() {  # STATUS COMMAND FILE LINE
  [[ $- == *e* ]] || return 0
  echo "FAIL: $3:$4: $2 (exit $1)" >&2
}
set -E
trap 'say_failed $? "$BASH_COMMAND" "${BASH_SOURCE[0]}" "$LINENO"' ERR

# A fresh folder in the named variable, removed at exit by the script itself, not by a subshell
# that inherited the list.
make_scratch() {  # VARIABLE [NAME]
  local -n scratch=$1
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/${2:-tarnmoss}.XXXXXX")
  at_exit "[ \"\$BASHPID\" != $$ ] || rm -rf $(printf '%q' "$scratch")"
}
