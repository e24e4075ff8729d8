# shellcheck shell=bash
# Shared by the test scripts (sourced): a scratch folder that goes however the script ends, and
# failed checks counted, so that one run shows every failure.
# shellcheck source=../../scripts/scratch.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/scratch.sh"
make_scratch work
failures=0

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  failures=$((failures + 1))
}

# The script's verdict, last: its status is the script's.
finish() {  # [WHAT]
  local what=${1:+$1: }
  [ "$failures" -eq 0 ] && echo "${what}all checks passed" || echo "${what}$failures failed checks"
  [ "$failures" -eq 0 ]
}
