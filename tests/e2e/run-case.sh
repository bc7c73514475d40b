#!/usr/bin/env bash
# Runs one whole-program case against the built program and compares its
# standard output, standard error and exit status with the case's files.
#
#   run-case.sh TALLYFOX CASE_DIR         compare; exit 1 on any difference
#   UPDATE=1 run-case.sh TALLYFOX CASE_DIR  write the case's files from this run
#
# The layout of a case is described in README.md next to this script.
set -euo pipefail

bin=$(realpath "$1")
case_dir=$(realpath "$2")
here=$(dirname "$(realpath "$0")")

# One argument per line of `args`; <empty> is the empty argument, and a line
# starting with "<escapes> " is the rest of the line with printf %b escapes
# (\n, \r, \t, \xHH, \\) applied.
args=()
if [[ -f $case_dir/args ]]; then
  while IFS= read -r line || [[ -n $line ]]; do
    case $line in
      '<empty>') args+=("") ;;
      '<escapes> '*)
        printf -v word '%b' "${line#'<escapes> '}"
        args+=("$word")
        ;;
      *) args+=("$line") ;;
    esac
  done <"$case_dir/args"
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Standard input: the case's `stdin` file as a regular file, or its
# `stdin-pipe` file through a pipe; /dev/null without either.
input=/dev/null
[[ -f $case_dir/stdin ]] && input=$case_dir/stdin
run() {
  if [[ -f $case_dir/stdin-pipe ]]; then
    (set +o pipefail; cd "$here/fixtures" && cat "$case_dir/stdin-pipe" | "$bin" "${args[@]}") 2>"$tmp/stderr.raw"
  else
    (cd "$here/fixtures" && exec "$bin" "${args[@]}") 2>"$tmp/stderr.raw" <"$input"
  fi
}

# Standard output is captured unless `stdout-to` names another sink: "full"
# is /dev/full, where every write fails for want of room, and "closed-pipe"
# a pipe whose reader has already gone, where every write fails as a closed
# pipe. Nothing is captured then, so the expected standard output is empty.
sink=
[[ -f $case_dir/stdout-to ]] && sink=$(<"$case_dir/stdout-to")
status=0
: >"$tmp/stdout"
case $sink in
  '') run >"$tmp/stdout" || status=$? ;;
  full) run >/dev/full || status=$? ;;
  closed-pipe)
    exec {pipe}> >(:)
    wait $!  # the reader has ended: no one holds the pipe's other end
    run >&"$pipe" || status=$?
    exec {pipe}>&-
    ;;
  *)
    echo "$(basename "$case_dir"): unknown stdout-to: $sink" >&2
    exit 1
    ;;
esac
# Log lines carry the local date and time; the goldens hold a placeholder.
sed -E 's#^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} #YYYY/MM/DD HH:MM:SS #' \
  "$tmp/stderr.raw" >"$tmp/stderr"
echo "$status" >"$tmp/status"

if [[ ${UPDATE:-} == 1 ]]; then
  cp "$tmp/stdout" "$tmp/stderr" "$tmp/status" "$case_dir/"
  echo "updated $(basename "$case_dir")"
  exit 0
fi

failed=0
for f in status stdout stderr; do
  if [[ ! -f $case_dir/$f ]]; then
    echo "$(basename "$case_dir"): missing expected file $f" >&2
    failed=1
  elif ! cmp -s "$case_dir/$f" "$tmp/$f"; then
    echo "$(basename "$case_dir"): $f differs (--- expected, +++ actual)" >&2
    diff -u --label expected --label actual "$case_dir/$f" "$tmp/$f" >&2 || true
    failed=1
  fi
done
exit "$failed"
