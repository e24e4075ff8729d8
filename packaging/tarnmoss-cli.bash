# shellcheck shell=bash
# Bash completion for tarnmoss-cli (installed as usr/share/bash-completion/completions/
# tarnmoss-cli, where bash-completion loads it from): the commands, each command's options, and
# folders for FOLDER. Options stand before the operands and "--" ends them, as the program
# takes them; --help and --version stand among any command's options. A CVSROOT, a number of
# threads or a field's OLD=NEW is typed, not completed.

_tarnmoss_cli() {
  # shellcheck disable=SC2034  # split is set by _init_completion -s
  local cur prev words cword split
  # A CVSROOT holds colons, a field's value an "=": keep each one word.
  _init_completion -s -n := || return

  if ((cword == 1)); then
    if [[ $cur == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W '--help --version' -- "$cur")
    else
      mapfile -t COMPREPLY < <(compgen -W 'clean rebind show survey' -- "$cur")
    fi
    return
  fi

  local options fields=' --method --user --host --port --path '
  case ${words[1]} in
    clean) options='--dry-run --cvs-backups --jobs' ;;
    rebind) options="--dry-run --force --from --jobs$fields" ;;
    survey) options='--jobs' ;;
    show) options='' ;;
    *) return ;;
  esac
  # An option's value, the next word or after "=", is typed.
  local valued=" --from --jobs$fields"
  [[ " $options " == *" $prev "* && $valued == *" $prev "* ]] && return

  # The words before the cursor: options while they last, then operands.
  local given=' ' taking_options=true operand=0 i word name
  for ((i = 2; i < cword; i++)); do
    word=${words[i]}
    if $taking_options; then
      if [[ $word == -- ]]; then
        taking_options=false
        continue
      fi
      name=${word%%=*}
      if [[ " $options " == *" $name "* && ($word == "$name" || $valued == *" $name "*) ]]; then
        given+="$name "
        [[ $valued == *" $word "* ]] && ((i++))
        continue
      fi
      taking_options=false
    fi
    ((operand++))
  done

  if $taking_options && [[ $cur == -* ]]; then
    # Each option once; a rebinding by field takes neither NEW_CVSROOT's --force nor --from.
    local option offered=(--help --version) by_field=false by_text=false
    for option in $fields; do [[ $given == *" $option "* ]] && by_field=true; done
    [[ $given == *" --force "* || $given == *" --from "* ]] && by_text=true
    for option in $options; do
      [[ $given == *" $option "* ]] && continue
      $by_field && [[ $option == --force || $option == --from ]] && continue
      $by_text && [[ $fields == *" $option "* ]] && continue
      offered+=("$option")
    done
    mapfile -t COMPREPLY < <(compgen -W "${offered[*]}" -- "$cur")
  elif ((operand == 0)); then
    _filedir -d
    __ltrim_colon_completions "$cur"
  fi
} && complete -F _tarnmoss_cli tarnmoss-cli
