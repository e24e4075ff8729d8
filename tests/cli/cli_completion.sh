#!/usr/bin/env bash
# The bash completion of tarnmoss-cli, driven as bash drives it: a bash session with
# bash-completion loads the script, gets COMP_WORDS, COMP_CWORD, COMP_LINE and COMP_POINT for a
# command line typed up to the cursor, calls the function registered for tarnmoss-cli and
# answers with COMPREPLY. Folders are completed in a small tree; the commands and options must
# be those the program's help names.
# Usage: cli_completion.sh COMPLETION_SCRIPT CLI
set -euo pipefail
completion=$(realpath "$1")
shift
source "$(dirname "$0")/lib.sh"

# One session per command line: loads the completion and prints COMPREPLY, one word a line.
# COMP_WORDS splits the line as bash does by COMP_WORDBREAKS: at blanks, and around each run of
# ":" and "=", which stands as a word of its own.
read -rd '' session <<'SESSION' || true
source /usr/share/bash-completion/bash_completion
source "$1"
line=$2 word= kind=
COMP_WORDS=()
for ((i = 0; i < ${#line}; i++)); do
  c=${line:i:1}
  case $c in
    ' ') [[ -n $kind ]] && COMP_WORDS+=("$word"); word= kind=; continue ;;
    [:=]) new_kind=break ;;
    *) new_kind=word ;;
  esac
  [[ -n $kind && $kind != "$new_kind" ]] && { COMP_WORDS+=("$word"); word=; }
  word+=$c kind=$new_kind
done
COMP_WORDS+=("$word")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$line COMP_POINT=${#line}
function=$(complete -p tarnmoss-cli | sed -n 's/.* -F \([^ ]*\) .*/\1/p')
[[ -n $function ]] || { echo "no completion function for tarnmoss-cli" >&2; exit 1; }
"$function" tarnmoss-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
printf '%s\n' "${COMPREPLY[@]}"
SESSION

# LINE offers exactly the WORDs, in any order.
expect_offered() {  # LINE WORD...
  local line=$1 got want
  shift
  if ! (cd "$tree" && bash --norc --noprofile -c "$session" session "$completion" "$line") \
      </dev/null >"$work/offered" 2>"$work/offered.err"; then
    fail "'$line': the session exited $?: $(cat "$work/offered.err")"
    return
  fi
  [ ! -s "$work/offered.err" ] || fail "'$line': the session wrote: $(cat "$work/offered.err")"
  got=$(sed '/^$/d' "$work/offered" | LC_ALL=C sort | paste -sd '|')
  want=$(printf '%s\n' "$@" | sed '/^$/d' | LC_ALL=C sort | paste -sd '|')
  [[ $got == "$want" ]] || fail "'$line' offers '$got', expected '$want'"
}

tree=$work/tree
mkdir -p "$tree"/{alpha/inner,"beta dir",beta2,-odd,x:y}
touch "$tree/bravo.txt" "$tree/beta.txt"

# A command line typed up to the cursor, then what it offers: folders for FOLDER (never files),
# options only before the operands and each once, nothing for a CVSROOT or a number of threads.
while IFS='|' read -r line words; do
  IFS=, read -ra words <<<"$words"
  expect_offered "$line" "${words[@]}"
done <<'TABLE'
tarnmoss-cli |clean,rebind,show,survey
tarnmoss-cli s|show,survey
tarnmoss-cli -|--help,--version
tarnmoss-cli clean |-odd,alpha,beta dir,beta2,x:y
tarnmoss-cli clean b|beta dir,beta2
tarnmoss-cli clean alpha/|alpha/inner
tarnmoss-cli clean x:|y
tarnmoss-cli clean -|--cvs-backups,--dry-run,--jobs,--help,--version
tarnmoss-cli clean --dry-run -|--cvs-backups,--jobs,--help,--version
tarnmoss-cli clean --jobs |
tarnmoss-cli clean --jobs=|
tarnmoss-cli clean --jobs -|
tarnmoss-cli clean --jobs 4 |-odd,alpha,beta dir,beta2,x:y
tarnmoss-cli clean --jobs 4 -|--cvs-backups,--dry-run,--help,--version
tarnmoss-cli clean --jobs=4 --dry-run -|--cvs-backups,--help,--version
tarnmoss-cli clean --dry-run --jobs 4 --cvs-backups -|--help,--version
tarnmoss-cli clean --dry-run --jobs 4 --cvs-backups --v|--version
tarnmoss-cli clean --cvs-backups --dry-run a|alpha
tarnmoss-cli clean -- -|-odd
tarnmoss-cli clean alpha |
tarnmoss-cli clean alpha -|
tarnmoss-cli rebind -|--dry-run,--force,--from,--jobs,--method,--user,--host,--port,--path,--help,--version
tarnmoss-cli rebind --from |
tarnmoss-cli rebind --from=|
tarnmoss-cli rebind --from :ext:me@host:/cvs b|beta dir,beta2
tarnmoss-cli rebind --from=:ext:me@host:/cvs -|--dry-run,--force,--jobs,--help,--version
tarnmoss-cli rebind --dry-run --from :ext:me@host:/cvs -|--force,--jobs,--help,--version
tarnmoss-cli rebind --jobs 2 --from |
tarnmoss-cli rebind --from :ext:me@host:/cvs --jobs |
tarnmoss-cli rebind --jobs 2 --dry-run --from :ext:me@host:/cvs -|--force,--help,--version
tarnmoss-cli rebind --force --jobs 2 --dry-run --from :ext:me@host:/cvs -|--help,--version
tarnmoss-cli rebind --jobs=2 a|alpha
tarnmoss-cli rebind alpha |
tarnmoss-cli rebind alpha :pserver:me@host:/cvs |
tarnmoss-cli rebind --host |
tarnmoss-cli rebind --host=|
tarnmoss-cli rebind --host old=new |-odd,alpha,beta dir,beta2,x:y
tarnmoss-cli rebind --host old=new -|--dry-run,--jobs,--method,--user,--port,--path,--help,--version
tarnmoss-cli rebind --path=/cvs=/srv/cvs --port 2401= --jobs 4 -|--dry-run,--method,--user,--host,--help,--version
tarnmoss-cli rebind --user a=b --path /cvs=/srv b|beta dir,beta2
tarnmoss-cli rebind --method pserver=ext alpha |
tarnmoss-cli show -|--help,--version
tarnmoss-cli show --j|
tarnmoss-cli show --dry-run |
tarnmoss-cli show --jobs |
tarnmoss-cli survey -|--jobs,--help,--version
tarnmoss-cli survey --jobs |
tarnmoss-cli survey --jobs 4 |-odd,alpha,beta dir,beta2,x:y
tarnmoss-cli survey --jobs 4 -|--help,--version
tarnmoss-cli survey --jobs=4 a|alpha
tarnmoss-cli survey -- -|-odd
tarnmoss-cli survey a|alpha
tarnmoss-cli survey alpha |
tarnmoss-cli --help |
tarnmoss-cli frob |
TABLE

# The commands and options are the program's own: after a command, the options its usage lines
# name (a FIELD standing for the field options the help names as "--NAME OLD=NEW") and --help
# and --version; as the first word, the commands, and the options of the help's Options section
# that no usage line names.
run_program --help
usage_lines=$(sed -n 's/^ *tarnmoss-cli \([a-z][a-z-]*\) /\1 /p' <<<"$out")
mapfile -t commands < <(cut -d' ' -f1 <<<"$usage_lines" | sort -u)
[ -n "${commands[*]}" ] || fail "the help names no command"
expect_offered 'tarnmoss-cli ' "${commands[@]}"
field_options=$(grep -o -- '--[a-z]* OLD=NEW' <<<"$out" | cut -d' ' -f1 | sort -u)
[ -n "$field_options" ] || fail "the help names no field option"
for command in "${commands[@]}"; do
  usage=$(grep "^$command " <<<"$usage_lines")
  mapfile -t options < <({
    grep -o -- '\[--[a-z-]*' <<<"$usage" | tr -d '['
    if grep -q 'FIELD\.\.\.' <<<"$usage"; then printf '%s\n' "$field_options"; fi
  } | sort -u)
  expect_offered "tarnmoss-cli $command --" "${options[@]}" --help --version
done
options_section=$(sed -n '/^Options:$/,/^$/p' <<<"$out")
mapfile -t global_options < <(LC_ALL=C comm -23 \
  <(grep -o -- '^ *--[a-z-]*' <<<"$options_section" | tr -d ' ' | LC_ALL=C sort -u) \
  <(grep -o -- '--[a-z-]*' <<<"$usage_lines" | LC_ALL=C sort -u))
expect_offered 'tarnmoss-cli --' "${global_options[@]}"

finish completion
