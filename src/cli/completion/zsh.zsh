#compdef @NAME@
# zsh completion for @NAME@
# Written by "@NAME@ completion zsh"; load it with: source <(@NAME@ completion zsh)
#
# Every completion asks the program itself. "@NAME@ @REQUEST@ WORD... CURRENT"
# prints one candidate a line, each optionally followed by a tab and a
# description, and then a line ":N". The bits of N: 1 an error occurred
# (offer nothing), 2 no space after the completion, 4 no file names, 8 the
# candidates are file extensions to complete, 16 complete directories (inside
# the one candidate, if there is one), 32 keep the candidates' order.

_@FUNC@() {
  local out line directive
  local -a lines request described compadd_opts

  # The words before the current one without the quoting typed, then the
  # part of the current word before the cursor.
  request=("${(@Q)words[2,CURRENT-1]}" "${(Q)PREFIX}")
  out=$("${(Q)words[1]}" @REQUEST@ "${request[@]}" 2>/dev/null) || return 1

  lines=("${(@f)out}")
  (( ${#lines} > 0 )) || return 1
  [[ ${lines[-1]} == :<-> ]] || return 1
  directive=${lines[-1]#:}
  lines=("${(@)lines[1,-2]}")

  (( directive & 1 )) && return 1
  (( directive & 2 )) && compadd_opts+=(-S '')

  # A value after "--option=": complete only the part after "=".
  if [[ $PREFIX == -*=* ]]; then
    compset -P '*='
  fi

  if (( directive & 8 )); then
    # Patterns separated by spaces; "*.(csv)" would read as glob qualifiers.
    local -a patterns=("*."${^lines})
    _files -g "${(j: :)patterns}"
    return
  fi
  if (( directive & 16 )); then
    if (( ${#lines} == 1 )) && [[ -n ${lines[1]} ]]; then
      # -W takes the name of an array of folders.
      local -a folders=("${lines[1]}")
      _files -W folders -/
    else
      _files -/
    fi
    return
  fi

  for line in "${lines[@]}"; do
    [[ -n $line ]] || continue
    if [[ $line == *$'\t'* ]]; then
      # "candidate:description"; colons inside the candidate are escaped.
      described+=("${${line%%$'\t'*}//:/\\:}:${line#*$'\t'}")
    else
      described+=("${line//:/\\:}")
    fi
  done

  if (( ${#described} == 0 )); then
    (( directive & 4 )) && return 1
    _files
    return
  fi
  if (( directive & 32 )); then
    _describe -V -t @FUNC@-candidates 'completions' described "${compadd_opts[@]}"
  else
    _describe -t @FUNC@-candidates 'completions' described "${compadd_opts[@]}"
  fi
}

# Loaded from a folder on fpath, this file is the body of _@FUNC@; sourced,
# it registers the function.
if [[ $funcstack[1] == _@FUNC@ ]]; then
  _@FUNC@ "$@"
else
  compdef _@FUNC@ @NAME@
fi
