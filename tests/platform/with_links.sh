#!/usr/bin/env bash
# Runs the Windows layer's tests with a folder that holds links, which only the Unix side can
# make under Wine (its CreateSymbolicLinkW makes nothing): TARNMOSS_LINKED_FOLDER names it.
# Arguments: the command that runs the tests.
set -euo pipefail
source "$(dirname "$0")/../../scripts/scratch.sh"
make_scratch work
linked=$work/linked
mkdir -p "$linked/folder/inner" "$linked/empty" "$linked/Данные"
: >"$linked/plain"
: >"$linked/.hidden"
: >"$linked/𝔘nicode"
ln -s folder "$linked/link-to-folder"
ln -s plain "$linked/link-to-file"
export TARNMOSS_LINKED_FOLDER="Z:${linked//\//\\}"
"$@"
