#!/usr/bin/env bash
# The main job: the wizard, Tarnmoss.exe, in a real window under Wine on your X display.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ]; then
  cat >&2 <<'HOW'
make run opens the Tarnmoss wizard in a window, but there is no X display (DISPLAY is not set).
Get one in any of these ways:
  - run it from a terminal of your desktop session, or over "ssh -X";
  - point it at a running X server:   DISPLAY=:0 make run
  - without any screen, on a virtual display (nothing to see; end it with Ctrl+C):
                                      xvfb-run -a make run
HOW
  exit 1
fi

[ -f build/win64/build.ninja ] || cmake --preset win64 >/dev/null
cmake --build --preset win64 -j2 --target Tarnmoss
prefix=$PWD/build/win64/wineprefix
scripts/wine-gui-prefix "$prefix"
echo "Tarnmoss is open on $DISPLAY; it ends when you quit it (Exit, then Yes)."
exec scripts/wine-run "$prefix" build/win64/Tarnmoss.exe
