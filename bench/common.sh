# shellcheck shell=bash
# Shared by the benchmark scripts (sourced): turns of commands in rounds, medians, ratios
# judged against limits, and the checks that each turn did its job on a bench/make_tree.sh tree.
# Times are kept in nanoseconds, in arrays named by the caller.

# shellcheck source=../scripts/scratch.sh
source scripts/scratch.sh

# A bench/make_tree.sh working copy in a scratch folder that goes when the script ends; sets
# work, tree, old (the copy's binding) and new (another one).
make_bench_tree() {  # LEAVES
  make_scratch work
  old=":pserver:anonymous@cvs.example.org:/cvsroot/proj"
  new=":ext:developer@cvs.example.net:/srv/cvs/proj"
  echo "Making the working copy..."
  tree=$work/tree
  bench/make_tree.sh "$tree" "$1" "$old"
}

# Runs TURN once for each of the others in every round, round r starting with the r-th of
# them, so that none always meets the cache another left.
# Usage: rounds RUNS TURN WHO...
rounds() {
  local runs=$1 turn=$2 run i
  shift 2
  local order=("$@")
  for ((run = 0; run < runs; run++)); do
    for ((i = 0; i < ${#order[@]}; i++)); do "$turn" "${order[(run + i) % ${#order[@]}]}"; done
  done
}

median() { printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }

# Prints the median of the named list of times and every time, in milliseconds.
show_times() {
  local label=$1
  local -n times_shown=$2
  awk -v label="$label" -v ns="$(median "${times_shown[@]}")" -v all="${times_shown[*]}" 'BEGIN {
    n = split(all, t, " ")
    for (i = 1; i <= n; i++) runs = runs sprintf(" %.0f", t[i] / 1e6)
    printf "  %-42s median %7.0f ms   (runs:%s)\n", label, ns / 1e6, runs }'
}

bench_failed=0
# Prints a figure against its limit, and remembers a failure; OP is "<" (strictly below) or "<=".
# NOTE, when given, follows the verdict.
judge() {
  local what=$1 ratio=$2 op=$3 limit=$4 note=${5:-} verdict
  verdict=$(awk -v r="$ratio" -v op="$op" -v l="$limit" \
    'BEGIN { ok = op == "<" ? r < l : r <= l; print ok ? "holds" : "FAILS" }')
  [ "$verdict" = holds ] || bench_failed=1
  printf '  %-42s ratio %5.2f   limit %-2s %.2f   %s%s\n' "$what" "$ratio" "$op" "$limit" \
    "$verdict" "${note:+   $note}"
}

# The first list's times over the second's, round by round, one a line.
round_ratios() {
  local -n numerators=$1 denominators=$2
  local i
  for i in "${!numerators[@]}"; do
    awk -v a="${numerators[i]}" -v b="${denominators[i]}" 'BEGIN { print a / b }'
  done
}

# The median of the rounds' ratios of two lists of times, then their range, on one line.
ratio_of_rounds() {  # NUMERATORS DENOMINATORS
  local ratios
  mapfile -t ratios < <(round_ratios "$1" "$2")
  printf '%s\n' "${ratios[@]}" | sort -g | awk -v median="$(median "${ratios[@]}")" '
    NR == 1 { lo = $1 } { hi = $1 } END { printf "%s (rounds: %.2f to %.2f)\n", median, lo, hi }'
}

# Judges the median of the rounds' ratios of two lists of times and shows their range.
# Usage: judge_rounds WHAT OP LIMIT NUMERATORS DENOMINATORS
judge_rounds() {
  local figure
  figure=$(ratio_of_rounds "$4" "$5")
  judge "$1" "${figure%% *}" "$2" "$3" "${figure#* }"
}

# Judges the highest of the rounds' ratios of two lists of times: the limit holds in every round.
# Usage: judge_every_round WHAT OP LIMIT NUMERATORS DENOMINATORS
judge_every_round() {
  local ratios
  mapfile -t ratios < <(round_ratios "$4" "$5" | sort -g)
  judge "$1, every round" "${ratios[-1]}" "$2" "$3" \
    "$(printf '(rounds: %.2f to %.2f)' "${ratios[0]}" "${ratios[-1]}")"
}

# The same figure, shown with no limit.
show_rounds() {  # WHAT NUMERATORS DENOMINATORS
  local figure
  figure=$(ratio_of_rounds "$2" "$3")
  printf '  %-42s ratio %5.2f   %s\n' "$1" "${figure%% *}" "${figure#* }"
}

# Runs a command with its standard output to FILE and adds its wall time in nanoseconds to the
# named list; a failing command ends the benchmark.
timed_into() {  # LIST FILE COMMAND...
  local -n times_into=$1
  local out=$2 start end
  shift 2
  start=${EPOCHREALTIME/./}
  "$@" >"$out" || { echo "failed: $*" >&2; exit 1; }
  end=${EPOCHREALTIME/./}
  times_into+=($(((end - start) * 1000)))
}

# Ends the benchmark with 1 when a limit failed.
conclude() {
  if [ "$bench_failed" -eq 0 ]; then
    echo "Every limit holds."
  else
    echo "A limit fails."
  fi
  exit "$bench_failed"
}

restore_temps() { xargs -d '\n' -a "$1.temps" touch; }

# After a cleaning turn: none of the tree's temporary files is left.
check_cleaned() {
  local tree=$1 who=$2 left
  left=$(xargs -d '\n' -a "$tree.temps" ls 2>/dev/null | wc -l) || true
  [ "$left" -eq 0 ] || { echo "$who left $left temporary files" >&2; exit 1; }
}

# After a rebinding turn: the deepest last Root holds the binding.
check_rebound() {
  local tree=$1 leaves=$2 binding=$3 who=$4
  [ "$(head -n 1 "$tree/module20/dir20/leaf$leaves/CVS/Root")" = "$binding" ] ||
    { echo "$who did not rebind" >&2; exit 1; }
}
