#!/usr/bin/env bash
# Creates a case from a command line and fills its expected files from a run:
#
#   tests/e2e/new-case.sh BUILD_DIR NAME [ARG...]
#   STDOUT_TO=full|closed-pipe tests/e2e/new-case.sh BUILD_DIR NAME [ARG...]
#
# An empty ARG is written as <empty>; an ARG holding a control character
# or a backslash is written as an <escapes> line. Read the files
# it writes before committing them: they hold what the program does now,
# not necessarily what it should do.
set -euo pipefail
build=$1
name=$2
shift 2
here=$(dirname "$(realpath "$0")")
dir=$here/cases/$name
mkdir -p "$dir"
: >"$dir/args"
# The <escapes> form of a word: backslashes doubled, control characters as
# \n, \r, \t or \xHH.
escape() {
  local LC_ALL=C s=$1 out='' c hex i
  for ((i = 0; i < ${#s}; i++)); do
    c=${s:i:1}
    case $c in
      \\) out+='\\' ;;
      $'\n') out+='\n' ;;
      $'\r') out+='\r' ;;
      $'\t') out+='\t' ;;
      [[:cntrl:]])
        printf -v hex '\\x%02x' "'$c"
        out+=$hex
        ;;
      *) out+=$c ;;
    esac
  done
  printf '%s' "$out"
}

for a in "$@"; do
  if [[ -z $a ]]; then
    echo '<empty>' >>"$dir/args"
  elif [[ $a == *[[:cntrl:]\\]* ]]; then
    echo "<escapes> $(escape "$a")" >>"$dir/args"
  else
    printf '%s\n' "$a" >>"$dir/args"
  fi
done
# STDOUT_TO=full or STDOUT_TO=closed-pipe: standard output goes there.
if [[ -n ${STDOUT_TO:-} ]]; then
  printf '%s\n' "$STDOUT_TO" >"$dir/stdout-to"
fi
UPDATE=1 "$here/run-case.sh" "$build/tallyfox" "$dir"
