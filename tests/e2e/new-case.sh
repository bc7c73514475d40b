#!/usr/bin/env bash
# Adds a case to its table and fills in its expectations from a run:
#
#   tests/e2e/new-case.sh BUILD_DIR NAME [ARG...]
#   STDOUT_TO=full|closed-pipe tests/e2e/new-case.sh BUILD_DIR NAME [ARG...]
#   GROUP=report tests/e2e/new-case.sh BUILD_DIR NAME [ARG...]
#   STDIN=FIXTURE or STDIN_PIPE=FIXTURE tests/e2e/new-case.sh BUILD_DIR NAME [ARG...]
#
# The table is cases/GROUP.cases; without GROUP, the one the name's first
# words belong to (group_of in lib.sh). Read what it writes before
# committing it: it holds what the program does now, not necessarily what
# it should do. STDIN gives a file of tests/fixtures on standard input as
# a regular file, STDIN_PIPE through a pipe.
set -euo pipefail
build=$1
name=$2
shift 2
here=$(dirname "$(realpath "$0")")
. "$here/lib.sh"

[[ $name =~ ^[a-z0-9][a-z0-9-]*$ ]] || die "$name: a case name is lower-case words joined by -"
if table=$(find_case "$name"); then
  die "$name: already a case in $table"
fi
group=${GROUP:-$(group_of "$name")} \
  || die "$name: no table for this name: name one with GROUP= (tables: $(cd "$cases_dir" && echo *.cases))"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
: >"$tmp/none"
case_stdin=${STDIN:-} case_stdin_pipe=${STDIN_PIPE:-}
case_block "$name" "$(quote_words "$@")" "${STDOUT_TO:-}" 0 "$tmp/none" "$tmp/none" >"$tmp/block"
with_lock append_case "$cases_dir/$group.cases" "$tmp/block"
UPDATE=1 "$here/run-case.sh" "$build/tallyfox" "$name"
