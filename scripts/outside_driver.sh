# Helpers for driving Tarnmoss.exe from outside Wine as a user would, with xdotool and the
# window probe. Source it after setting: exe, probe_exe, prefix.
scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
wine_run=$scripts/wine-run
# shellcheck source=scratch.sh
source "$scripts/scratch.sh"
# The controls' ids as shell variables, from where the wizard and the in-process tests take
# them: IDC_EXIT=1002 ... (wizard/resource_ids.h), kFolderBox=3002 ... (page_ids.h).
ids_from() {
  sed -n -e 's/^#define \(IDC_[A-Z_]*\) \([0-9]*\)$/\1=\2/p' \
    -e 's/^constexpr int \(k[A-Za-z]*\) = \([0-9]*\);$/\1=\2/p' "$@"
}
eval "$(ids_from "$scripts/../wizard/resource_ids.h" "$scripts/../tests/wizard/page_ids.h")"
export WINEDEBUG=-all

# A step the script cannot go on without failed: it ends here.
die() {
  echo "FAIL: $*" >&2
  exit 1
}
[ -n "${DISPLAY:-}" ] || die "no X display: run this under xvfb-run"

# The Tarnmoss.exe a script started goes however it ends.
pid=""
stop_started() { [ -z "$pid" ] || kill "$pid" 2>/dev/null || true; }
at_exit stop_started

# Waits the seconds without starting a process: a read that times out on a pipe nobody writes
# to. A watcher that started a sleep fifty times a second took a quarter of a core from the run
# it watched.
exec {rest_fd}<> <(:)
rest() { read -r -t "$1" -u "$rest_fd" || :; }

# A path of this machine as Tarnmoss.exe names it: Wine shows the root folder as drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# Retries the command every 0.2 s until it succeeds or the seconds have passed.
poll() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    rest 0.2
  done
}

# Its output goes to the file, or nowhere: a Wine server it starts would hold a test's output open.
# The arguments after the file go to Tarnmoss.exe.
# shellcheck disable=SC2120  # the log file is optional
start_tarnmoss() {  # [LOG_FILE [ARGUMENT...]]
  local log=${1:-/dev/null}
  shift || true
  # The window of a program that has just ended can stay on the display for a moment; this
  # program's window must not be taken for it.
  poll 30 gone Tarnmoss || die "a Tarnmoss window is already on the display"
  "$wine_run" "$prefix" "$exe" "$@" >"$log" 2>&1 &
  pid=$!
  # A subshell does not inherit the script's trap.
  trap run_at_exit EXIT
  poll 90 shown Tarnmoss || die "the Tarnmoss window did not appear"
}
# A finished child stays a zombie until it is waited for.
running() {
  local stat
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
  [[ ${stat##*) } != Z* ]]
}
ended() { ! running; }
find_window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
shown() { [ -n "$(find_window "$1")" ]; }
gone() { ! shown "$1"; }
probe() { "$wine_run" "$prefix" "$probe_exe" "$@" | tr -d '\r'; }
has_control() { probe center "$1" "$2" >/dev/null 2>&1; }
enabled() { probe enabled "$1" "$2" 2>/dev/null; }
click() {  # CAPTION CONTROL_ID
  local xy
  xy=$(probe center "$1" "$2") || die "no control $2 in the window \"$1\""
  # shellcheck disable=SC2086  # "x y" are two arguments
  xdotool mousemove $xy click 1
}
# Clicks into a text box, replaces its whole text by typing, as a user with the keyboard.
# A character typed through a just-made mapping is sometimes lost: then it is typed again.
type_into() {  # CONTROL_ID TEXT
  local attempt
  for attempt in 1 2 3; do
    click Tarnmoss "$1"
    xdotool key End shift+Home BackSpace
    type_text "$2"
    poll 10 text_is "$1" "$2" && return 0
    echo "attempt $attempt: control $1 reads \"$(probe text Tarnmoss "$1")\", not \"$2\"" >&2
  done
  die "control $1 does not take \"$2\""
}
# Types where the focus is. A character the keyboard map lacks is typed through a key that
# xdotool maps to it for the moment; Wine needs a while to see each such mapping.
type_text() {  # TEXT
  local non_ascii delay=5
  non_ascii=$(printf %s "$1" | LC_ALL=C tr -d '\000-\177')
  [ -z "$non_ascii" ] || delay=40
  xdotool type --delay "$delay" "$1"
}
text_is() { [ "$(probe text Tarnmoss "$1")" = "$2" ]; }
focus_is() { [ "$(probe focus Tarnmoss)" = "$1" ]; }
log_finished() { probe text Tarnmoss "$1" | grep -q '^Finished\.$'; }
# The window once it has settled: two grabs in a row show the same picture.
screenshot() {  # FILE
  mkdir -p "$(dirname "$1")"
  local window previous="$1.previous.png"
  window=$(find_window Tarnmoss)
  import -window "$window" "$previous"
  grab_again() {
    import -window "$window" "$1"
    cmp -s "$1" "$previous" || { mv "$1" "$previous" && return 1; }
  }
  poll 10 grab_again "$1" || die "the window kept changing"
  rm -f "$previous"
}
# Exit, once it takes clicks (not while a run goes on: the summary shows before it comes back),
# until its question "Quit Tarnmoss?" shows.
ask_to_quit() {
  poll 30 enabled Tarnmoss "$IDC_EXIT" || die "Exit stayed out of reach"
  click Tarnmoss "$IDC_EXIT"
  poll 30 shown Request || die "Exit showed no question"
}
answer_request() {  # BUTTON_ID
  # Keystrokes do not reach a message box on a bare X server; a click on its button does.
  xdotool windowfocus "$(find_window Request)"
  click Request "$1"
}
quit_tarnmoss() {
  ask_to_quit
  answer_request 6  # Yes
  poll 30 ended || die "Yes left the program running"
  pid=""
}

# A real CVS working copy, in COPY (WORK/copy unless given), whose repository has moved from
# WORK/repository to WORK/moved-repository, so that it no longer updates; sets copy, old_root
# and new_root.
make_moved_working_copy() {  # WORK [COPY]
  local work=$1
  copy=${2:-$work/copy}
  old_root=$work/repository
  new_root=$work/moved-repository
  mkdir -p "$work/import/src/lib" "$(dirname "$copy")"
  echo "int main() { return 0; }" >"$work/import/src/main.c"
  echo "int lib;" >"$work/import/src/lib/lib.c"
  cvs -Q -d "$old_root" init
  (cd "$work/import" && cvs -Q -d "$old_root" import -m "first" proj vendor start)
  (cd "$(dirname "$copy")" && cvs -Q -d "$old_root" checkout -d "$(basename "$copy")" proj)
  mv "$old_root" "$new_root"
  (cd "$copy" && ! cvs -Q update >/dev/null 2>&1) ||
    die "the copy still reaches its old repository"
}
# Every Root file of the copy holds the new binding and "cvs update" works against it.
expect_rebound_copy() {
  local root
  for root in "$copy"/CVS/Root "$copy"/src/CVS/Root "$copy"/src/lib/CVS/Root; do
    [ "$(cat "$root")" = "$new_root" ] || die "$root holds \"$(cat "$root")\""
  done
  (cd "$copy" && cvs -q update) || die "cvs update fails against the new repository"
}
