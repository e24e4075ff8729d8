# Shared by the tarnmoss-cli tests. Sourced with the command that runs the program as the
# script's arguments: the native binary, or scripts/wine-run PREFIX .../tarnmoss-cli.exe.

program=("$@")
windows=false
[[ ${program[-1]} == *.exe ]] && windows=true
# A CVS folder's Root file as the log names it (cvs_root), and the tail the messages append to
# a folder (root_tail): Windows ignores case and keeps its lower-case texts; elsewhere only
# CVS's own spelling is the working copy's.
if $windows; then
  path_limit=260
  separator='\'
  cvs_root=CVS/root
  root_tail=cvs/root
else
  path_limit=4096
  separator=/
  cvs_root=CVS/Root
  root_tail=CVS/Root
fi

# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

# A native path as the program names it: Wine shows the root folder as drive Z:.
host_path() {
  if $windows; then
    printf 'Z:%s' "${1//\//\\}"
  else
    printf '%s' "$1"
  fi
}

# Reads program text into the variable, line ends as LF: on Windows every LF must come as CR LF.
read_program_text() {
  local -n into=$1
  into=$(cat "$2"; printf x)
  into=${into%x}
  if $windows; then
    local lf=${into//$'\r\n'/$'\n'}
    [[ ${lf//$'\n'/$'\r\n'} == "$into" ]] || fail "$2: a line end without its CR"
    into=$lf
  fi
}

# Runs the program; sets status, out and err.
run_program() {
  set +e
  "${program[@]}" "$@" >"$work/stdout" 2>"$work/stderr"
  status=$?
  set -e
  read_program_text out "$work/stdout"
  read_program_text err "$work/stderr"
}

# The log with the lines between its first and last blank line sorted: the order of a
# folder's entries is the file system's.
sorted_log() {
  local head=${1%%$'\n\n'*} rest=${1#*$'\n\n'}
  printf '%s\n\n%s\n\n%s' "$head" "$(LC_ALL=C sort <<<"${rest%$'\n\n'*}")" "${rest##*$'\n\n'}"
}

# Writes a file, making its folders.
put() {
  mkdir -p "$(dirname "$1")"
  printf '%s' "$2" >"$1"
}

# Every entry below the folder with its kind, mode, modification time and size, and every
# file's checksum: equal before and after means nothing there changed.
tree_state() { tree_listing "$1" '%p %y %m %T@ %s\n'; }
# The same without the times: equal for two trees that the same work made apart.
tree_content() { tree_listing "$1" '%p %y %m %s\n'; }
tree_listing() {  # FOLDER FIND_FORMAT
  (cd "$1" && find . -printf "$2" | LC_ALL=C sort &&
    find . -type f -exec md5sum {} + | LC_ALL=C sort)
}

# The last run_program's exit status, with its output when it is not the one expected.
expect_status() {  # WHAT STATUS
  [ "$status" -eq "$2" ] || fail "$1: exit status $status, expected $2"$'\n'"$out$err"
}

expect_file() {
  local content
  content=$(cat "$1"; printf x)
  [[ ${content%x} == "$2" ]] || fail "$1 holds '${content%x}', expected '$2'"
}

# Debian's cvs as the tests run it: no user's settings, no remote shell, no CVSROOT of the
# environment; cvs_quiet says nothing.
use_cvs() {
  export HOME=$work CVS_RSH=false
  unset CVSROOT
}
cvs_quiet() { cvs -Q "$@" >/dev/null; }

# Makes every CVS/Repository below the folder absolute under the repository, as old clients
# leave them.
absolute_repositories() {  # FOLDER REPOSITORY
  find "$1" -path '*/CVS/Repository' -exec sh -c \
    'printf "%s/%s\n" "$1" "$(cat "$2")" >"$2"' _ "$2" {} \;
}
