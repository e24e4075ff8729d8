#!/usr/bin/env bash
# Readies the build's Wine prefix for the wizard's tests: fonts and frames as on Windows, and the
# test executable's windows left to Wine itself, because on a display without a window manager
# Wine would wait two seconds for one whenever it hides a managed window.
# Usage: prepare_display.sh WINE_PREFIX
set -euo pipefail
prefix=$1
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
"$scripts/wine-gui-prefix" "$prefix"
"$scripts/wine-reg-set" "$prefix" 'HKCU\Software\Wine\AppDefaults\wizard_tests.exe\X11 Driver' \
  Managed REG_SZ N
