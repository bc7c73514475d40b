# bash completion for @NAME@                                  -*- shell-script -*-
# Written by "@NAME@ completion bash"; load it with: source <(@NAME@ completion bash)
#
# Every completion asks the program itself. "@NAME@ @REQUEST@ WORD... CURRENT"
# prints one candidate a line, each optionally followed by a tab and a
# description, and then a line ":N". The bits of N: 1 an error occurred
# (offer nothing), 2 no space after the completion, 4 no file names, 8 the
# candidates are file extensions to complete, 16 complete directories (inside
# the one candidate, if there is one), 32 keep the candidates' order.

__@FUNC@_complete() {
    local cur words cword
    COMPREPLY=()
    if declare -F _get_comp_words_by_ref >/dev/null 2>&1; then
        # bash-completion: words rejoined across "=" and ":" breaks.
        _get_comp_words_by_ref -n =: cur words cword
    else
        # Without it, rejoin what readline split at "=": --option=value.
        local i
        words=()
        for ((i = 0; i < ${#COMP_WORDS[@]}; i++)); do
            if ((i > 0 && ${#words[@]} > 0)) && [[ ${COMP_WORDS[i]} == = || ${COMP_WORDS[i-1]} == = ]]; then
                words[${#words[@]}-1]+=${COMP_WORDS[i]}
            else
                words+=("${COMP_WORDS[i]}")
            fi
            ((i == COMP_CWORD)) && cword=$((${#words[@]} - 1))
        done
        cur=${words[cword]}
    fi

    local out
    out=$("${words[0]}" @REQUEST@ "${words[@]:1:cword-1}" "$cur" 2>/dev/null) || return 0

    local -a lines
    mapfile -t lines <<<"$out"
    local n=${#lines[@]}
    (( n > 0 )) || return 0
    [[ ${lines[n-1]} =~ ^:([0-9]+)$ ]] || return 0
    local directive=${BASH_REMATCH[1]}
    unset 'lines[n-1]'

    if (( directive & 1 )); then
        return 0
    fi
    if (( directive & 2 )); then
        compopt -o nospace 2>/dev/null
    fi
    if (( directive & 32 )); then
        compopt -o nosort 2>/dev/null
    fi
    # A value after "--option=": only the part after "=" is being replaced.
    if [[ $cur == -*=* ]]; then
        cur=${cur#*=}
    fi

    if (( directive & 8 )); then
        __@FUNC@_files_with_extensions "${lines[@]}"
        return 0
    fi
    if (( directive & 16 )); then
        __@FUNC@_directories "${lines[@]}"
        return 0
    fi

    local -a cands=() descs=()
    local line cand
    for line in "${lines[@]}"; do
        [[ -n $line ]] || continue
        cand=${line%%$'\t'*}
        [[ $cand == "$cur"* ]] || continue
        cands+=("$cand")
        if [[ $line == *$'\t'* ]]; then
            descs+=("${line#*$'\t'}")
        else
            descs+=("")
        fi
    done

    if (( ${#cands[@]} == 0 )); then
        if (( ! (directive & 4) )); then
            __@FUNC@_files
        fi
        return 0
    fi

    if (( ${#cands[@]} == 1 )); then
        COMPREPLY=("${cands[0]}")
    else
        __@FUNC@_with_descriptions
    fi
    if declare -F __ltrim_colon_completions >/dev/null 2>&1; then
        __ltrim_colon_completions "$cur"
    fi
}

# Several candidates are listed as "candidate  (description)", padded to one
# width so that what they have in common is only the candidates' own start.
__@FUNC@_with_descriptions() {
    local i width=0 entry max=${COLUMNS:-80}
    for i in "${!cands[@]}"; do
        (( ${#cands[i]} > width )) && width=${#cands[i]}
    done
    for i in "${!cands[@]}"; do
        if [[ -z ${descs[i]} ]]; then
            COMPREPLY+=("${cands[i]}")
            continue
        fi
        printf -v entry '%-*s  (%s)' "$width" "${cands[i]}" "${descs[i]}"
        if (( ${#entry} >= max )); then
            entry="${entry:0:max-5}...)"
        fi
        COMPREPLY+=("$entry")
    done
}

__@FUNC@_files() {
    if declare -F _filedir >/dev/null 2>&1; then
        _filedir
    else
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
}

# The file names that end in one of the given extensions, and directories.
__@FUNC@_files_with_extensions() {
    local ext
    if declare -F _filedir >/dev/null 2>&1; then
        local pattern
        pattern=$(IFS='|'; printf '%s' "$*")
        _filedir "$pattern"
        return
    fi
    compopt -o filenames 2>/dev/null
    for ext in "$@"; do
        mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -f -X "!*.$ext" -- "$cur")
    done
    mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -d -- "$cur")
}

# Directories, inside the one directory given if there is one.
__@FUNC@_directories() {
    if (( $# == 1 )) && [[ -n $1 ]]; then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(cd -- "$1" 2>/dev/null && compgen -d -- "$cur")
    elif declare -F _filedir >/dev/null 2>&1; then
        _filedir -d
    else
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
    fi
}

complete -F __@FUNC@_complete @NAME@
