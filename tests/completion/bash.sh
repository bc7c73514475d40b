#!/usr/bin/env bash
# The scenarios of ./scenarios in an interactive bash, completing with the
# real readline:
#   bash.sh TALLYFOX [plain]
# With "plain", bash-completion is not loaded and the script's own fallback
# does the work.
source "$(dirname "$0")/lib.sh"
need bash
need script

mode=${2:-bash-completion}
if [[ $mode != plain && ! -f /usr/share/bash-completion/bash_completion ]]; then
  echo "bash-completion is not installed; scripts/install-deps.sh test installs it" >&2
  exit 1
fi

rcfile() {  # FILE [completion script options]: a start-up file that loads the script
  {
    echo "PS1='\$ '"
    echo "bind 'set bell-style none'"
    if [[ $mode != plain ]]; then
      echo 'source /usr/share/bash-completion/bash_completion'
    fi
    echo "source <(tallyfox completion bash ${2:-})"
  } >"$1"
}
rcfile "$work/rc"
rcfile "$work/rc-plain" --no-descriptions
# Installed as the help of "completion bash" says (per user): bash-completion
# loads the file on the first completion. Without bash-completion nothing does.
if [[ $mode != plain ]]; then
  mkdir -p "$HOME/.local/share/bash-completion/completions"
  tallyfox completion bash >"$HOME/.local/share/bash-completion/completions/tallyfox"
  printf '%s\n' "PS1='\$ '" "bind 'set bell-style none'" \
    'source /usr/share/bash-completion/bash_completion' >"$work/rc-installed"
fi

# One Tab inserts a sole candidate, two list them; ^A and "echo BUF:" then
# show the line itself.
complete_line() {  # SETUP BEFORE AFTER HOW
  local rc tabs='\t'
  case $1 in
    descriptions) rc=$work/rc ;;
    no-descriptions) rc=$work/rc-plain ;;
    installed)
      [[ $mode != plain ]] || return 77
      rc=$work/rc-installed
      ;;
    *) echo "unknown set-up $1" >&2; return 1 ;;
  esac
  [[ $4 == list ]] && tabs='\t\t'
  XDG_DATA_HOME=$HOME/.local/share typed "bash --noprofile --rcfile $rc -i" "$2$tabs$3"'\001echo BUF:\n'
}
shown() {  # WIDTH NAME [DESCRIPTION]
  if (($# > 2)); then printf '%-*s(%s)' "$1" "$2" "$3"; else printf '%s' "$2"; fi
}

check_scripts bash "bash -n"
run_scenarios bash "$scenarios"
finish
