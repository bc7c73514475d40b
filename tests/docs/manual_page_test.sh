#!/usr/bin/env bash
# Checks the manual page against the program it documents, so that a command,
# an option or a report line added to the program cannot go undocumented.
# Usage: manual_page_test.sh TALLYFOX PAGE README SAMPLE
set -u
bin=$1 page=$2 readme=$3 sample=$4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

warnings=$(groff -ww -z -man "$page" 2>&1)
[ -z "$warnings" ] || fail "groff -ww warns about $page: $warnings"

# Rendered wide, so that no phrase is broken across lines.
text=$(MANWIDTH=250 man -l "$page" 2>&1) || fail "man -l cannot render $page"
commands=$(sed -n '/^COMMANDS$/,/^OPTIONS$/p' <<<"$text")

for words in "" outlays completion "completion bash"; do
  # shellcheck disable=SC2086  # the words are separate arguments
  help=$("$bin" $words --help) || fail "tallyfox $words --help failed"
  for name in $(sed -n '/^Available Commands:$/,/^$/{/^  /s/^  \([^ ]*\).*/\1/p}' <<<"$help"); do
    # An item such as "outlays file", or "completion bash|zsh|fish|powershell"
    # for the subcommands of completion.
    grep -qE "^ +${words:+$words }([^ ]*[|])?$name([|][^ ]*)?( |$)" <<<"$commands" \
      || fail "the COMMANDS section does not describe 'tallyfox $words $name'"
  done
  for option in $(sed -n '/^Flags:$/,/^$/p' <<<"$help" | grep -oE -- '--[a-z][a-z-]*'); do
    grep -qF -- "$option" <<<"$text" || fail "the manual page does not name $option of 'tallyfox $words'"
    grep -qF -- "$option" "$readme" || fail "the README does not name $option of 'tallyfox $words'"
  done
done

# Every kind of report line that the sample gives, by the text before its values.
report=$("$bin" outlays "$sample" 2>/dev/null) || fail "tallyfox outlays $sample failed"
for prefix in "----- Faulty verifications in " "debet left: " "kredit left: " "contributing verifications: ["; do
  grep -qF -- "$prefix" <<<"$report" || fail "the sample's report has no line starting '$prefix'"
  grep -qF -- "$prefix" <<<"$text" || fail "the manual page does not show the report line '$prefix'"
done

# The diagnostics that the page explains, as the program writes them.
missing=$("$bin" outlays "$sample.missing" 2>&1 >/dev/null)
for phrase in "ERROR load sheet failed err=" "Error: open $sample.missing: no such file or directory"; do
  grep -qF -- "$phrase" <<<"$missing" || fail "a missing export does not give '$phrase'"
done
for phrase in "load sheet failed" "construct bookeeping account" "no such file or directory" "Error:"; do
  grep -qF -- "$phrase" <<<"$text" || fail "the manual page does not explain '$phrase'"
done

# The one environment variable, and the program's own words when it is
# refused.
environment=$(sed -n '/^ENVIRONMENT$/,/^EXIT STATUS$/p' <<<"$text")
grep -qF TALLYFOX_THREADS <<<"$environment" || fail "the ENVIRONMENT section does not describe TALLYFOX_THREADS"
refusal=$(TALLYFOX_THREADS=0 "$bin" outlays "$sample" 2>&1 >/dev/null)
phrase='Error: TALLYFOX_THREADS must be a whole number from 1 to 1024, not "'
grep -qF -- "$phrase" <<<"$refusal" || fail "TALLYFOX_THREADS=0 does not give '$phrase'"
grep -qF -- "$phrase" <<<"$environment" || fail "the manual page does not show '$phrase'"
grep -qF -- "$phrase" "$readme" || fail "the README does not show '$phrase'"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "manual page agrees with the program"
