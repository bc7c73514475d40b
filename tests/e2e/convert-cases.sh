#!/usr/bin/env bash
# Turns case folders of the former layout into cases of the tables:
#
#   tests/e2e/convert-cases.sh
#
# A folder cases/NAME/ held `args` (one argument a line; `<empty>` the empty
# argument, `<escapes> TEXT` TEXT with printf %b escapes), the expected
# `stdout`, `stderr` and `status`, and optionally `stdout-to` and the export
# given on standard input, `stdin` (a regular file) or `stdin-pipe` (through
# a pipe). Each becomes
# the case NAME at the end of the table its name belongs to (group_of in
# lib.sh), with the same arguments and expectations, and the folder goes.
# Export files left in tests/e2e/fixtures/ move to tests/fixtures/, where
# the cases now run; an argument that climbed out of the old folder with
# ../ is rewritten to reach the same file from the new one. A case's export
# for standard input is named by the fixture with the same bytes, or becomes
# the fixture CASE-stdin.csv.
#
# Output that equals a golden file becomes a reference to it, and so does a
# usage text at the end of an error report (golden/*-usage). The first
# conversion made the shared golden files from the cases below.
set -euo pipefail
. "$(dirname "$(realpath "$0")")/lib.sh"
old_fixtures=$e2e_dir/fixtures

in_git() { git -C "$e2e_dir" ls-files --error-unmatch "$1" >/dev/null 2>&1; }
move() { if in_git "$1"; then git -C "$e2e_dir" mv "$1" "$2"; else mv "$1" "$2"; fi; }
remove() {
  if in_git "$1"; then git -C "$e2e_dir" rm -rq --cached "$1"; fi
  rm -rf "$1"
}
add() { git -C "$e2e_dir" add "$@" 2>/dev/null || true; }

# seed GOLDEN CASE STREAM [usage]: golden/GOLDEN from a case's expected
# output (from its "Usage:" line on, with "usage"), unless it is there.
seed() {
  local src=$cases_dir/$2/$3
  [[ -e $golden_dir/$1 || ! -f $src ]] && return 0
  mkdir -p "$golden_dir"
  if [[ ${4:-} == usage ]]; then
    sed -n '/^Usage:/,$p' "$src" >"$golden_dir/$1"
  else
    cp "$src" "$golden_dir/$1"
  fi
  add "$golden_dir/$1"
}
seed root-help root-help-long stdout
seed outlays-help outlays-help-long stdout
seed completion-help completion-no-words stdout
seed ledger-report account-default stdout
seed outlays-usage outlays-no-file stderr usage
seed root-usage unknown-long-option-root stderr usage
seed help-topic-usage help-unknown-topic stderr usage

if [[ -d $old_fixtures ]]; then
  mkdir -p "$fixtures_dir"
  for f in "$old_fixtures"/* "$old_fixtures"/.[!.]*; do
    [[ -e $f ]] || continue
    to=$fixtures_dir/${f##*/}
    if [[ -e $to ]]; then
      cmp -s "$f" "$to" || die "${f##*/} differs between tests/e2e/fixtures and tests/fixtures"
      remove "$f"
    else
      move "$f" "$to"
    fi
  done
  rmdir "$old_fixtures"
fi

# fixture_for FILE CASE: the name of the fixture with FILE's bytes; a new
# one when there is none.
fixture_for() {
  local f
  for f in "$fixtures_dir"/*; do
    if [[ -f $f ]] && cmp -s "$1" "$f"; then
      printf '%s\n' "${f##*/}"
      return 0
    fi
  done
  [[ ! -e $fixtures_dir/$2-stdin.csv ]] || die "$2: tests/fixtures/$2-stdin.csv is there already"
  cp "$1" "$fixtures_dir/$2-stdin.csv"
  add "$fixtures_dir/$2-stdin.csv"
  printf '%s\n' "$2-stdin.csv"
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
converted=0
for dir in "$cases_dir"/*/; do
  [[ -d $dir ]] || continue
  dir=${dir%/}
  name=${dir##*/}
  for f in "$dir"/*; do
    case ${f##*/} in
      args | stdout | stderr | status | stdout-to | stdin | stdin-pipe) ;;
      *) die "$name: a file this script does not know: ${f##*/}" ;;
    esac
  done
  if find_case "$name" >/dev/null; then
    die "$name: a folder and a case in $(find_case "$name") share the name"
  fi
  group=$(group_of "$name") || die "$name: no table for this name: add it to group_of in tests/e2e/lib.sh"

  words=()
  if [[ -f $dir/args ]]; then
    while IFS= read -r line || [[ -n $line ]]; do
      case $line in
        '<empty>') word= ;;
        '<escapes> '*) printf -v word '%b' "${line#'<escapes> '}" ;;
        *) word=$line ;;
      esac
      if [[ $word == ../* ]]; then
        word=$(realpath -m --relative-to="$fixtures_dir" "$old_fixtures/$word")
      fi
      words+=("$word")
    done <"$dir/args"
  fi
  sink=
  [[ -f $dir/stdout-to ]] && sink=$(<"$dir/stdout-to")
  status=$(<"$dir/status")
  case_stdin= case_stdin_pipe=
  [[ -f $dir/stdin ]] && case_stdin=$(fixture_for "$dir/stdin" "$name")
  [[ -f $dir/stdin-pipe ]] && case_stdin_pipe=$(fixture_for "$dir/stdin-pipe" "$name")
  pieces_for "$dir/stdout" "$name" stdout >"$tmp/stdout"
  pieces_for "$dir/stderr" "$name" stderr >"$tmp/stderr"
  case_block "$name" "$(quote_words "${words[@]}")" "$sink" "$status" "$tmp/stdout" "$tmp/stderr" \
    >"$tmp/block"
  append_case "$cases_dir/$group.cases" "$tmp/block"
  add "$cases_dir/$group.cases"
  [[ -d $golden_dir ]] && add "$golden_dir"
  remove "$dir"
  converted=$((converted + 1))
done
echo "converted $converted case folders"
