#!/usr/bin/env bash
# The scenarios of ./scenarios in an interactive zsh with its completion
# system:
#   zsh.sh TALLYFOX
source "$(dirname "$0")/lib.sh"
need zsh
need script

zdotdir() {  # NAME [completion script options]: a ZDOTDIR whose .zshrc loads the script
  mkdir -p "$work/$1"
  cat >"$work/$1/.zshrc" <<ZSHRC
PS1='$ '
unsetopt beep
bindkey -e
autoload -U compinit
compinit -u -d "$work/$1/.zcompdump"
source <(tallyfox completion zsh ${2:-})
ZSHRC
}
zdotdir zdot
zdotdir zdot-plain --no-descriptions
# Installed as the help of "completion zsh" says (per user): a folder on
# fpath before compinit, the file named _tallyfox.
mkdir -p "$HOME/.zfunc" "$work/zdot-installed"
tallyfox completion zsh >"$HOME/.zfunc/_tallyfox"
cat >"$work/zdot-installed/.zshrc" <<ZSHRC
PS1='$ '
unsetopt beep
bindkey -e
fpath=(~/.zfunc \$fpath)
autoload -U compinit
compinit -u -d "$work/zdot-installed/.zcompdump"
ZSHRC

# A Tab inserts a sole candidate or lists them; ^A and "print BUF:" then
# show the line itself.
complete_line() {  # SETUP BEFORE AFTER HOW
  local dir
  case $1 in
    descriptions) dir=$work/zdot ;;
    no-descriptions) dir=$work/zdot-plain ;;
    installed) dir=$work/zdot-installed ;;
    *) echo "unknown set-up $1" >&2; return 1 ;;
  esac
  typed "env ZDOTDIR=$dir zsh -i" "$2"'\t'"$3"'\001print BUF:\n'
}
shown() {  # WIDTH NAME [DESCRIPTION]
  if (($# > 2)); then printf '%-*s-- %s' "$1" "$2" "$3"; else printf '%s' "$2"; fi
}

check_scripts zsh "zsh -n"
run_scenarios zsh "$scenarios"
finish
