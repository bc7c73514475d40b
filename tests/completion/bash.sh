#!/usr/bin/env bash
# The bash script in an interactive bash, completing with the real readline:
#   bash.sh TALLYFOX [plain]
# With "plain", bash-completion is not loaded and the script's own fallback
# does the work.
source "$(dirname "$0")/lib.sh"
need bash
need script

mode=${2:-bash-completion}
rc() {  # the start-up file of the shell under test; $1: completion script options
  {
    echo "PS1='\$ '"
    echo "bind 'set bell-style none'"
    if [[ $mode != plain ]]; then
      echo 'source /usr/share/bash-completion/bash_completion'
    fi
    echo "source <(tallyfox completion bash $1)"
  } >"$work/rc"
  echo "bash --noprofile --rcfile $work/rc -i"
}
if [[ $mode != plain && ! -f /usr/share/bash-completion/bash_completion ]]; then
  echo "bash-completion is not installed; scripts/install-deps.sh test installs it" >&2
  exit 1
fi

check_script bash "bash -n"
check_script bash "bash -n" --no-descriptions

shell=$(rc "")
# Two tabs list the candidates; ^A and "echo BUF:" then show the line itself.
out=$(typed "$shell" 'tallyfox \t\t\001echo BUF:\n')
check_contains "commands are offered with descriptions" "$out" \
  "completion  (Generate the autocompletion script for the specified shell)" \
  "help        (Help about any command)" \
  "outlays     (This command analyses outlays in the provided file)"
check_lacks "the request command is never offered" "$out" "__complete"

out=$(typed "$shell" 'tallyfox outlays --\t\t\001echo BUF:\n')
check_contains "options of outlays" "$out" \
  "--account  (The account number which tracks outlays)" \
  "--help     (help for outlays)" \
  "--unit     (The organizational units to analyse. Omit to include all)"

out=$(typed "$shell" 'tallyfox outlays ex\t\001echo BUF:\n')
check_contains "a file name for the file argument" "$out" "BUF:tallyfox outlays example.csv"

out=$(typed "$shell" 'tallyfox outl\t\001echo BUF:\n')
check_contains "a sole candidate is inserted" "$out" "BUF:tallyfox outlays"

out=$(typed "$shell" 'tallyfox completion \t\t\001echo BUF:\n')
check_contains "the four shells" "$out" \
  "bash        (Generate the autocompletion script for bash)" \
  "fish        (Generate the autocompletion script for fish)" \
  "powershell  (Generate the autocompletion script for powershell)" \
  "zsh         (Generate the autocompletion script for zsh)"

out=$(typed "$shell" 'tallyfox -t=t\t\001echo BUF:\n')
check_contains "a flag's value after =" "$out" "BUF:tallyfox -t=true"

out=$(typed "$shell" 'tallyfox outlays --account \t\t\001echo BUF:\n')
check_lacks "no file names for an option's value" "$out" "example.csv"

out=$(typed "$shell" 'tallyfox nosuch \t\t\001echo BUF:\n')
check_lacks "nothing after an unknown command" "$out" "example.csv" "outlays  "

shell=$(rc --no-descriptions)
out=$(typed "$shell" 'tallyfox \t\t\001echo BUF:\n')
check_contains "--no-descriptions: the names alone" "$out" "completion" "outlays"
check_lacks "--no-descriptions: no descriptions" "$out" "(Generate" "(Help about"


# Installed for every new shell as the help of "completion bash" says (per
# user): bash-completion loads the file on the first completion.
if [[ $mode != plain ]]; then
  mkdir -p "$HOME/.local/share/bash-completion/completions"
  tallyfox completion bash >"$HOME/.local/share/bash-completion/completions/tallyfox"
  printf '%s\n' "PS1='\$ '" 'source /usr/share/bash-completion/bash_completion' >"$work/rc-installed"
  out=$(XDG_DATA_HOME=$HOME/.local/share typed "bash --noprofile --rcfile $work/rc-installed -i" \
    'tallyfox outl\t\001echo BUF:\n')
  check_contains "the installed file is loaded when needed" "$out" "BUF:tallyfox outlays"
fi

# Every directive bit, with a stand-in program giving the answers.
shell=$(rc "")
out=$(answering 'csv\n:8\n' typed "$shell" 'tallyfox x no\t\001echo BUF:\n')
check_contains "8: only files with the extensions" "$out" "BUF:tallyfox x note.csv"
out=$(answering ':16\n' typed "$shell" 'tallyfox x n\t\001echo BUF:\n')
check_contains "16: only directories" "$out" "BUF:tallyfox x nest"
out=$(answering 'nest\n:16\n' typed "$shell" 'tallyfox x i\t\001echo BUF:\n')
check_contains "16: directories inside the one given" "$out" "BUF:tallyfox x inner"
out=$(answering '--opt=\tan option\n:2\n' typed "$shell" 'tallyfox x --o\tV\001echo BUF:\n')
check_contains "2: no space after the completion" "$out" "BUF:tallyfox x --opt=V"
out=$(answering '--opt\tan option\n:4\n' typed "$shell" 'tallyfox x --o\tV\001echo BUF:\n')
check_contains "without 2: a space after it" "$out" "BUF:tallyfox x --opt V"
out=$(answering 'foo\n:1\n' typed "$shell" 'tallyfox x f\t\001echo BUF:\n')
check_contains "1: nothing is offered" "$out" "BUF:tallyfox x f"
out=$(answering ':4\n' typed "$shell" 'tallyfox x no\t\t\001echo BUF:\n')
check_lacks "4: no file names" "$out" "note.csv"
out=$(answering ':0\n' typed "$shell" 'tallyfox x note.c\t\001echo BUF:\n')
check_contains "0 and no candidates: file names" "$out" "BUF:tallyfox x note.csv"
out=$(answering 'bb\naa\ncc\n:36\n' typed "$shell" 'tallyfox x \t\t\001echo BUF:\n')
check_matches "32: the order given" "$out" '^bb +aa +cc *$'
out=$(answering 'bb\naa\ncc\n:4\n' typed "$shell" 'tallyfox x \t\t\001echo BUF:\n')
check_matches "without 32: sorted" "$out" '^aa +bb +cc *$'

finish
