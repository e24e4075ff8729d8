#!/usr/bin/env bash
# Builds and runs every test suite, in two lanes side by side:
# - Windows: the win64 build, then its suites under Wine on a virtual display. It is the longest
#   part, so it starts at once and keeps the normal priority.
# - Beside it, one part after another at the lowest priority, so that they take only what the
#   Wine suites leave (those type keys and wait on windows, and must keep their timing on two
#   cores): native, its suites with sanitizers; native-tsan, the walk's under ThreadSanitizer;
#   packages, make dist's release packages unpacked and run as a user would.
# Each part writes to its own log in build/test-logs/, printed whole when the part ends; the
# exit status fails when any part failed.
set -euo pipefail
cd "$(dirname "$0")/.."

logs=build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
win64_built=$logs/win64.built

# Runs a part into its log, then prints the log whole, one part at a time.
part() {  # NAME COMMAND...
  local name=$1 status=0 start=$SECONDS verdict
  shift
  echo "--- $name: started (log: $logs/$name.log)"
  "$@" >"$logs/$name.log" 2>&1 </dev/null || status=$?
  [ "$status" -eq 0 ] && verdict=passed || verdict="FAILED (exit $status)"
  {
    flock 8
    echo "=== $name ==="
    cat "$logs/$name.log"
    echo "=== $name: $verdict in $((SECONDS - start)) s"
  } 8>"$logs/print.lock"
  echo "$verdict" >"$logs/$name.verdict"
  return "$status"
}

windows() {
  local status=0 prefix pid making=()
  rm -f build/win64/*.wine.log
  # The suites' two prefixes are made while the build runs (only made: a session belongs to
  # the display it starts on).
  for prefix in wineprefix wineprefix-windowless; do
    scripts/wine-run "$PWD/build/win64/$prefix" &
    making+=($!)
  done
  cmake --build --preset win64 || status=$?
  echo "$status" >"$win64_built"
  for pid in "${making[@]}"; do wait "$pid" || status=1; done
  [ "$status" -eq 0 ] || return "$status"
  # Wine's windows need a display; CI has none, so the suites bring their own. Two at a time:
  # the suites that show windows take turns on it (tests/wizard/CMakeLists.txt), the others run
  # beside them in a prefix of their own.
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset win64 --output-on-failure -j2 ||
    status=$?
  # What Wine's servers and sessions said beside the programs' own output (scripts/wine-run).
  if [ "$status" -ne 0 ]; then
    for log in build/win64/*.wine.log; do
      [ -s "$log" ] && { echo "--- $log:"; cat "$log"; }
    done
  fi
  return "$status"
}

# A part's steps, each only after the one before passed (set -e does not hold in a function
# whose status is tested).
native() {
  cmake --build --preset native &&
    ctest --preset native --output-on-failure -j2
}

native_tsan() {
  # The test preset runs the tests labelled walk, the walk's own suites.
  cmake --build --preset native-tsan &&
    ctest --preset native-tsan
}

packages() {
  cmake --build --preset win32 || return
  # The zip holds the win64 build's programs, made in the other lane.
  until [ -s "$win64_built" ]; do sleep 1; done
  [ "$(cat "$win64_built")" -eq 0 ] || { echo "packages: the win64 build failed"; return 1; }
  # In a prefix of its own: a Wine server started at this lane's priority would slow down every
  # program of its prefix.
  scripts/dist.sh &&
    tests/dist/dist_test.sh dist "$PWD/build/win64/wineprefix-dist" \
      build/win64/tests/dist/resource_probe.exe
}

part win64 windows &
windows_lane=$!
(
  renice -n 19 -p "$BASHPID" >/dev/null
  part native native || true
  part native-tsan native_tsan || true
  part packages packages || true
) &
native_lane=$!
wait "$windows_lane" || true
wait "$native_lane"

passed=0 failed=0
for name in win64 native native-tsan packages; do
  verdict=$(cat "$logs/$name.verdict" 2>/dev/null || echo "did not run")
  echo "$name: $verdict"
  if [ "$verdict" = passed ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
echo "parts: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
