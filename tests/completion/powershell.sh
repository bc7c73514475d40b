#!/usr/bin/env bash
# PowerShell is not packaged for Debian, so its script is checked by the
# protocol it speaks: what it registers, the command lines it sends, how it
# reads the answer and which directive bits it acts on; and the program is
# asked the questions the script would ask.
#   powershell.sh TALLYFOX
source "$(dirname "$0")/lib.sh"

script=$(tallyfox completion powershell)
plain=$(tallyfox completion powershell --no-descriptions)

check_contains "registers a completer for the program" "$script" \
  "Register-ArgumentCompleter -Native -CommandName 'tallyfox' -ScriptBlock {"
check_contains "sends the words before the cursor to __complete" "$script" \
  '$Lines = @(& $Program __complete @Arguments 2>$null)'
check_contains "--no-descriptions sends them to __completeNoDesc" "$plain" \
  '$Lines = @(& $Program __completeNoDesc @Arguments 2>$null)'
check_lacks "--no-descriptions never asks for descriptions" "$plain" "__complete @"
check_contains "an empty word is sent for a new word after a space" "$script" \
  "if (\$WordToComplete -eq '') {" "\$Arguments += ''"
check_contains "reads the last line as the directive" "$script" "if (\$Last -notmatch '^:(\\d+)\$') { return }"
check_contains "splits a candidate from its description at the tab" "$script" '$Line -split "`t", 2'
for bit in 1 2 4 8 16 32; do
  check_contains "acts on directive bit $bit" "$script" "\$Directive -band $bit"
done

# Brackets of every kind are balanced (the strings in the script hold none
# that are not).
for pair in '{}' '()' '[]'; do
  open=$(tr -cd "${pair:0:1}" <<<"$script" | wc -c)
  close=$(tr -cd "${pair:1:1}" <<<"$script" | wc -c)
  if ((open != close)); then
    echo "FAIL brackets $pair: $open opening, $close closing" >&2
    failures=$((failures + 1))
  else
    echo "ok   brackets $pair balanced"
  fi
done

# The answers to what the script sends for "tallyfox <TAB>",
# "tallyfox outlays --<TAB>", "tallyfox outlays ex<TAB>" and
# "tallyfox completion <TAB>": candidates, then a line that the script's
# pattern ^:(\d+)$ takes as the directive.
answer() { tallyfox __complete "$@" 2>/dev/null; }
TAB=$'\t'
out=$(answer '')
check_contains "tallyfox <TAB>" "$out" "completion${TAB}" "help${TAB}" "outlays${TAB}"
[[ $(tail -n1 <<<"$out") =~ ^:([0-9]+)$ ]] && ((BASH_REMATCH[1] & 4)) &&
  echo "ok   tallyfox <TAB>: no file names" || { echo "FAIL directive of tallyfox <TAB>" >&2; failures=$((failures + 1)); }
out=$(answer outlays --)
check_contains "tallyfox outlays --<TAB>" "$out" "--account${TAB}" "--help${TAB}" "--unit${TAB}"
out=$(answer outlays ex)
[[ $out == ":0" ]] && echo "ok   tallyfox outlays ex<TAB>: file names left to the shell" ||
  { echo "FAIL tallyfox outlays ex<TAB>: $out" >&2; failures=$((failures + 1)); }
out=$(answer completion '')
check_contains "tallyfox completion <TAB>" "$out" "bash${TAB}" "fish${TAB}" "powershell${TAB}" "zsh${TAB}"

finish
