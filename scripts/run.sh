#!/usr/bin/env bash
# The main job: for now the command-line front end's help.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset native >/dev/null
cmake --build --preset native --target tarnmoss-cli
build/native/tarnmoss-cli --help
