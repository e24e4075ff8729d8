#!/usr/bin/env bash
# Every test suite: native (with sanitizers) directly, the walk's under ThreadSanitizer, win64
# under Wine on a virtual display, then the release packages.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
ctest --preset native --output-on-failure -j2 || status=1
# The walk's tests again under ThreadSanitizer (the preset runs those labelled walk).
ctest --preset native-tsan || status=1
# Wine's windows need a display; CI has none, so the suite brings its own. Two at a time: the
# suites that show windows take turns on it (tests/wizard/CMakeLists.txt), the others run beside.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset win64 --output-on-failure -j2 || status=1
# The release packages of make dist, unpacked as a user would.
tests/dist/dist_test.sh dist "$PWD/build/win64/wineprefix" build/win64/tests/dist/resource_probe.exe ||
  status=1
exit $status
