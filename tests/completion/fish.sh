#!/usr/bin/env bash
# The fish script in fish, completing with fish's own engine (complete -C):
#   fish.sh TALLYFOX
source "$(dirname "$0")/lib.sh"
need fish

completions() {  # $1: completion script options, $2: the command line
  fish --no-config -c "tallyfox completion fish $1 | source; complete -C'$2'"
}

check_script fish "fish --no-execute"
check_script fish "fish --no-execute" --no-descriptions

TAB=$'\t'
out=$(completions "" "tallyfox ")
check_contains "commands are offered with descriptions" "$out" \
  "completion${TAB}Generate the autocompletion script for the specified shell" \
  "help${TAB}Help about any command" \
  "outlays${TAB}This command analyses outlays in the provided file"
check_lacks "the request command is never offered" "$out" "__complete"

out=$(completions "" "tallyfox outlays --")
check_contains "options of outlays" "$out" \
  "--account${TAB}The account number which tracks outlays" \
  "--help${TAB}help for outlays" \
  "--unit${TAB}The organizational units to analyse. Omit to include all"

out=$(completions "" "tallyfox outlays ex")
check_contains "a file name for the file argument" "$out" "example.csv"

out=$(completions "" "tallyfox completion ")
check_contains "the four shells" "$out" \
  "bash${TAB}Generate the autocompletion script for bash" "fish${TAB}" "powershell${TAB}" "zsh${TAB}"

out=$(completions "" "tallyfox -t=t")
check_contains "a flag's value after =" "$out" "-t=true"

out=$(completions "" "tallyfox outlays --account ")
check_lacks "no file names for an option's value" "$out" "example.csv"

out=$(completions "" "tallyfox nosuch ")
check_lacks "nothing after an unknown command" "$out" "example.csv" "outlays"

out=$(completions "--no-descriptions" "tallyfox ")
check_contains "--no-descriptions: the names alone" "$out" "completion" "outlays"
check_lacks "--no-descriptions: no descriptions" "$out" "${TAB}Generate"


# Installed for every new shell as the help of "completion fish" says (per
# user): fish loads ~/.config/fish/completions/tallyfox.fish by itself.
mkdir -p "$HOME/.config/fish/completions"
tallyfox completion fish >"$HOME/.config/fish/completions/tallyfox.fish"
out=$(XDG_CONFIG_HOME=$HOME/.config fish -c "complete -C'tallyfox o'")
check_contains "the installed file is loaded when needed" "$out" "outlays${TAB}This command analyses outlays in the provided file"

# Every directive bit, with a stand-in program giving the answers.
out=$(answering 'csv\n:8\n' completions "" "tallyfox x no")
check_contains "8: files with the extensions" "$out" "note.csv"
check_lacks "8: no other files" "$out" "note.txt"
out=$(answering ':16\n' completions "" "tallyfox x n")
check_contains "16: directories" "$out" "nest/"
check_lacks "16: no files" "$out" "note.csv"
out=$(answering 'nest\n:16\n' completions "" "tallyfox x i")
check_contains "16: directories inside the one given" "$out" "inner/"
out=$(answering '--opt=\tan option\n:2\n' completions "" "tallyfox x --o")
check_matches "2: a second candidate keeps fish from adding a space" "$out" '^--opt=\.$'
out=$(answering 'foo\n:1\n' completions "" "tallyfox x f")
check_lacks "1: nothing is offered" "$out" "foo"
out=$(answering ':4\n' completions "" "tallyfox x no")
check_lacks "4: no file names" "$out" "note.csv"
out=$(answering ':0\n' completions "" "tallyfox x note.c")
check_contains "0 and no candidates: file names" "$out" "note.csv"
out=$(answering 'bb\naa\ncc\n:36\n' completions "" "tallyfox x ")
check_matches "32: the order given" "$(tr '\n' ' ' <<<"$out")" '^bb aa cc $'
out=$(answering 'bb\naa\ncc\n:4\n' completions "" "tallyfox x ")
check_matches "without 32: sorted" "$(tr '\n' ' ' <<<"$out")" '^aa bb cc $'

finish
