#!/usr/bin/env bash
# Runs one whole-program case against the built program and compares its
# standard output, standard error and exit status with what its table
# (cases/*.cases) expects.
#
#   run-case.sh TALLYFOX NAME           compare; exit 1 on any difference
#   UPDATE=1 run-case.sh TALLYFOX NAME  write the case's expectations from this run
#
# The layout of a table is described in README.md next to this script.
set -euo pipefail

bin=$(realpath "$1")
name=$2
. "$(dirname "$(realpath "$0")")/lib.sh"

file=$(find_case "$name") || die "$name: no such case in tests/e2e/cases/*.cases"
read_case "$file" "$name"
parse_words "$case_args"
args=("${words[@]}")
# `env` sets variables for the run alone: NAME=VALUE words.
parse_words "$case_env"
env_vars=("${words[@]}")
for v in "${env_vars[@]}"; do
  [[ $v =~ ^[A-Za-z_][A-Za-z0-9_]*= ]] || die "$name: env: not NAME=VALUE: $v"
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Standard input: the file `stdin` names as a regular file, or the one
# `stdin-pipe` names through a pipe (files of tests/fixtures); /dev/null
# without either.
input=/dev/null
[[ -n $case_stdin ]] && input=$fixtures_dir/$case_stdin
[[ -z $case_stdin_pipe || -f $fixtures_dir/$case_stdin_pipe ]] \
  || die "$name: no file tests/fixtures/$case_stdin_pipe"
[[ -f $input || $input == /dev/null ]] || die "$name: no file tests/fixtures/$case_stdin"
run() {
  if [[ -n $case_stdin_pipe ]]; then
    (set +o pipefail; cd "$fixtures_dir" && cat "$case_stdin_pipe" | env "${env_vars[@]}" "$bin" "${args[@]}") 2>"$tmp/stderr.raw"
  else
    (cd "$fixtures_dir" && exec env "${env_vars[@]}" "$bin" "${args[@]}") 2>"$tmp/stderr.raw" <"$input"
  fi
}

# Standard output is captured unless `stdout-to` names another sink: "full"
# is /dev/full, where every write fails for want of room, and "closed-pipe"
# a pipe whose reader has already gone, where every write fails as a closed
# pipe. Nothing is captured then, so the expected standard output is empty.
status=0
: >"$tmp/stdout"
case $case_sink in
  '') run >"$tmp/stdout" || status=$? ;;
  full) run >/dev/full || status=$? ;;
  closed-pipe)
    exec {pipe}> >(:)
    wait $!  # the reader has ended: no one holds the pipe's other end
    run >&"$pipe" || status=$?
    exec {pipe}>&-
    ;;
  *) die "$name: unknown stdout-to: $case_sink" ;;
esac
# Log lines carry the local date and time; the expectations hold a placeholder.
sed -E 's#^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} #YYYY/MM/DD HH:MM:SS #' \
  "$tmp/stderr.raw" >"$tmp/stderr"

# new_pieces STREAM: the pieces that will stand for this run's STREAM. They
# stay as they are when they still match; when they hold one golden file and
# the text around it still matches, the golden file gets the new middle
# (every case that names it sees the change); otherwise they are made anew.
new_pieces() {
  local stream=$1 actual=$tmp/$1 p golden= before=() after=() i=0 size bsize asize
  local -n old=case_$stream
  [[ -s $actual ]] || return 0
  if write_pieces "${old[@]}" | cmp -s - "$actual"; then
    printf '%s\n' "${old[@]}"
    return 0
  fi
  for p in "${old[@]}"; do
    if [[ $p == '< golden/'* ]]; then
      [[ -z $golden ]] || { golden=; break; }
      golden=${p#'< '}
    elif [[ -z $golden ]]; then
      before+=("$p")
    else
      after+=("$p")
    fi
  done
  if [[ -n $golden ]]; then
    write_pieces "${before[@]}" >"$tmp/before"
    write_pieces "${after[@]}" >"$tmp/after"
    size=$(wc -c <"$actual") bsize=$(wc -c <"$tmp/before") asize=$(wc -c <"$tmp/after")
    if ((bsize + asize <= size)) \
      && head -c "$bsize" "$actual" | cmp -s - "$tmp/before" \
      && tail -c "$asize" "$actual" | cmp -s - "$tmp/after"; then
      tail -c +$((bsize + 1)) "$actual" | head -c $((size - bsize - asize)) >"$tmp/middle"
      if ! cmp -s "$tmp/middle" "$e2e_dir/$golden"; then
        put "$e2e_dir/$golden" <"$tmp/middle"
        echo "updated $golden" >&2
      fi
      printf '%s\n' "${old[@]}"
      return 0
    fi
  fi
  pieces_for "$actual" "$name" "$stream"
}

update() {
  # Another case may have moved this one's lines meanwhile.
  read_case "$file" "$name"
  new_pieces stdout >"$tmp/stdout.pieces"
  new_pieces stderr >"$tmp/stderr.pieces"
  case_block "$name" "$case_args" "$case_sink" "$status" "$tmp/stdout.pieces" "$tmp/stderr.pieces" \
    >"$tmp/block"
  replace_lines "$file" "$case_first" "$case_last" "$tmp/block"
  echo "updated $name"
}

if [[ ${UPDATE:-} == 1 ]]; then
  with_lock update
  exit 0
fi

failed=0
if [[ $status != "$case_status" ]]; then
  echo "$name: status $status, expected $case_status" >&2
  failed=1
fi
for stream in stdout stderr; do
  declare -n expected=case_$stream
  write_pieces "${expected[@]}" >"$tmp/expected"
  if ! cmp -s "$tmp/expected" "$tmp/$stream"; then
    echo "$name: $stream differs (--- expected, +++ actual)" >&2
    diff -u --label expected --label actual "$tmp/expected" "$tmp/$stream" >&2 || true
    failed=1
  fi
  unset -n expected
done
exit "$failed"
