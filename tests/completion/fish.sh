#!/usr/bin/env bash
# The scenarios of ./scenarios in fish, completing with fish's own engine
# (complete -C, which prints the candidates, one a line, with a tab before
# the description):
#   fish.sh TALLYFOX
source "$(dirname "$0")/lib.sh"
need fish

# Installed as the help of "completion fish" says (per user): fish loads
# ~/.config/fish/completions/tallyfox.fish by itself.
mkdir -p "$HOME/.config/fish/completions"
tallyfox completion fish >"$HOME/.config/fish/completions/tallyfox.fish"

# Text typed after the cursor does not apply: fish is asked for the
# candidates, not driven by keys.
complete_line() {  # SETUP BEFORE AFTER HOW
  case $1 in
    descriptions) fish --no-config -c "tallyfox completion fish | source; complete -C'$2'" ;;
    no-descriptions) fish --no-config -c "tallyfox completion fish --no-descriptions | source; complete -C'$2'" ;;
    installed) XDG_CONFIG_HOME=$HOME/.config fish -c "complete -C'$2'" ;;
    *) echo "unknown set-up $1" >&2; return 1 ;;
  esac
}
shown() {  # WIDTH NAME [DESCRIPTION]
  if (($# > 2)); then printf '%s\t%s' "$2" "$3"; else printf '%s' "$2"; fi
}
# The line's last word is a candidate.
became() {
  local word=${2##* }
  awk -F '\t' -v w="$word" '$1 == w { found = 1 } END { exit !found }' <<<"$1"
}
in_order() {  # OUTPUT WORD...
  local out=$1
  shift
  [[ $(cut -f1 <<<"$out" | tr '\n' ' ') == "$* " ]]
}

check_scripts fish "fish --no-execute"
run_scenarios fish "$scenarios"
finish
