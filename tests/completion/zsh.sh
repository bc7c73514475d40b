#!/usr/bin/env bash
# The zsh script in an interactive zsh with its completion system:
#   zsh.sh TALLYFOX
source "$(dirname "$0")/lib.sh"
need zsh
need script

rc() {  # $1: completion script options
  mkdir -p "$work/zdot"
  cat >"$work/zdot/.zshrc" <<ZSHRC
PS1='$ '
unsetopt beep
bindkey -e
autoload -U compinit
compinit -u -d "$work/zdot/.zcompdump"
source <(tallyfox completion zsh $1)
ZSHRC
  echo "env ZDOTDIR=$work/zdot zsh -i"
}

check_script zsh "zsh -n"
check_script zsh "zsh -n" --no-descriptions

shell=$(rc "")
# A tab lists ambiguous candidates; ^A and "print BUF:" then show the line.
out=$(typed "$shell" 'tallyfox \t\001print BUF:\n')
check_contains "commands are offered with descriptions" "$out" \
  "completion  -- Generate the autocompletion script for the specified shell" \
  "help        -- Help about any command" \
  "outlays     -- This command analyses outlays in the provided file"
check_lacks "the request command is never offered" "$out" "__complete"

out=$(typed "$shell" 'tallyfox outlays --\t\001print BUF:\n')
check_contains "options of outlays" "$out" \
  "--account  -- The account number which tracks outlays" \
  "--help     -- help for outlays" \
  "--unit     -- The organizational units to analyse. Omit to include all"

out=$(typed "$shell" 'tallyfox outlays ex\t\001print BUF:\n')
check_contains "a file name for the file argument" "$out" "BUF:tallyfox outlays example.csv"

out=$(typed "$shell" 'tallyfox outl\t\001print BUF:\n')
check_contains "a sole candidate is inserted" "$out" "BUF:tallyfox outlays"

out=$(typed "$shell" 'tallyfox completion \t\001print BUF:\n')
check_contains "the four shells" "$out" \
  "bash        -- Generate the autocompletion script for bash" \
  "fish        -- Generate the autocompletion script for fish" \
  "powershell  -- Generate the autocompletion script for powershell" \
  "zsh         -- Generate the autocompletion script for zsh"

out=$(typed "$shell" 'tallyfox -t=t\t\001print BUF:\n')
check_contains "a flag's value after =" "$out" "BUF:tallyfox -t=true"

out=$(typed "$shell" 'tallyfox outlays --account \t\001print BUF:\n')
check_lacks "no file names for an option's value" "$out" "example.csv"

shell=$(rc --no-descriptions)
out=$(typed "$shell" 'tallyfox \t\001print BUF:\n')
check_contains "--no-descriptions: the names alone" "$out" "completion" "outlays"
check_lacks "--no-descriptions: no descriptions" "$out" "-- Generate" "-- Help about"


# Installed for every new shell as the help of "completion zsh" says (per
# user): a folder on fpath before compinit, the file named _tallyfox.
mkdir -p "$HOME/.zfunc" "$work/zdot-installed"
tallyfox completion zsh >"$HOME/.zfunc/_tallyfox"
cat >"$work/zdot-installed/.zshrc" <<ZSHRC
PS1='$ '
bindkey -e
fpath=(~/.zfunc \$fpath)
autoload -U compinit
compinit -u -d "$work/zdot-installed/.zcompdump"
ZSHRC
out=$(typed "env ZDOTDIR=$work/zdot-installed zsh -i" 'tallyfox outl\t\001print BUF:\ntallyfox \t\001print BUF:\n')
check_contains "the installed file is loaded from fpath" "$out" "BUF:tallyfox outlays" \
  "completion  -- Generate the autocompletion script for the specified shell"

# Every directive bit, with a stand-in program giving the answers.
shell=$(rc "")
out=$(answering 'csv\n:8\n' typed "$shell" 'tallyfox x no\t\001print BUF:\n')
check_contains "8: only files with the extensions" "$out" "BUF:tallyfox x note.csv"
out=$(answering ':16\n' typed "$shell" 'tallyfox x n\t\001print BUF:\n')
check_contains "16: only directories" "$out" "BUF:tallyfox x nest"
out=$(answering 'nest\n:16\n' typed "$shell" 'tallyfox x i\t\001print BUF:\n')
check_contains "16: directories inside the one given" "$out" "BUF:tallyfox x inner"
out=$(answering '--opt=\tan option\n:2\n' typed "$shell" 'tallyfox x --o\tV\001print BUF:\n')
check_contains "2: no space after the completion" "$out" "BUF:tallyfox x --opt=V"
out=$(answering '--opt\tan option\n:4\n' typed "$shell" 'tallyfox x --o\tV\001print BUF:\n')
check_contains "without 2: a space after it" "$out" "BUF:tallyfox x --opt V"
out=$(answering 'foo\n:1\n' typed "$shell" 'tallyfox x f\t\001print BUF:\n')
check_contains "1: nothing is offered" "$out" "BUF:tallyfox x f"
out=$(answering ':4\n' typed "$shell" 'tallyfox x no\t\001print BUF:\n')
check_lacks "4: no file names" "$out" "note.csv"
out=$(answering ':0\n' typed "$shell" 'tallyfox x note.c\t\001print BUF:\n')
check_contains "0 and no candidates: file names" "$out" "BUF:tallyfox x note.csv"
out=$(answering 'bb\naa\ncc\n:36\n' typed "$shell" 'tallyfox x \t\001print BUF:\n')
check_matches "32: the order given" "$out" '^bb +aa +cc *$'
out=$(answering 'bb\naa\ncc\n:4\n' typed "$shell" 'tallyfox x \t\001print BUF:\n')
check_matches "without 32: sorted" "$out" '^aa +bb +cc *$'

finish
