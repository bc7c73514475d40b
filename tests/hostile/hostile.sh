#!/usr/bin/env bash
# Hostile inputs against the built program: huge files, huge lines, broken
# quoting, NUL bytes, invalid UTF-8, files that cannot be read, standard
# output that cannot be written, and memory that runs out. Each case states
# the exact standard output, standard error (log times masked) and exit
# status it expects.
#
# Usage: hostile.sh TALLYFOX CASE    (exit 0 pass, 1 fail, 77 skipped)
set -u

TF="$1"
CASE="$2"
HERE="$(cd "$(dirname "$0")" && pwd)"
DATA="$HERE/data"
export LC_ALL=C

W="$(mktemp -d "${TMPDIR:-/tmp}/tallyfox-hostile.XXXXXX")"
trap 'chmod -R u+rwx "$W" 2>/dev/null; rm -rf "$W"' EXIT

fail() {
  echo "FAIL [$CASE]: $*" >&2
  exit 1
}

# run ARGS...: runs the program with stdout and stderr captured; the exit
# status lands in $status.
run() {
  "$TF" "$@" >"$W/out" 2>"$W/err"
  status=$?
}

# The log lines' date and time vary; the layout does not.
mask_times() {
  sed -E 's#^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} (ERROR|WARN) #TIME \1 #' "$1"
}

# same NAME ACTUAL_FILE EXPECTED_FILE
same() {
  if ! cmp -s "$2" "$3"; then
    echo "--- expected $1" >&2
    od -c "$3" | head -n 40 >&2
    echo "--- actual $1" >&2
    od -c "$2" | head -n 40 >&2
    fail "$1 differs"
  fi
}

expect_status() {
  [ "$status" -eq "$1" ] || {
    echo "--- stderr:" >&2
    head -c 4000 "$W/err" >&2
    fail "exit status $status, expected $1"
  }
}

# expect_stdout TEXT / expect_stderr TEXT: exact bytes (stderr with times
# masked). expect_stdout_file FILE compares with a golden file.
expect_stdout() {
  printf '%s' "$1" >"$W/want.out"
  same stdout "$W/out" "$W/want.out"
}
expect_stdout_file() { same stdout "$W/out" "$1"; }
expect_stderr() {
  printf '%s' "$1" >"$W/want.err"
  mask_times "$W/err" >"$W/err.masked"
  same stderr "$W/err.masked" "$W/want.err"
}

# What the command tree writes after a failed run of `outlays`.
usage_of_outlays() {
  printf '%s\n' \
    'Usage:' \
    '  tallyfox outlays [file] [flags]' \
    '' \
    'Flags:' \
    '      --account int        The account number which tracks outlays (default 2820)' \
    '  -h, --help               help for outlays' \
    '      --unit stringArray   The organizational units to analyse. Omit to include all' \
    ''
}

# expect_load_failure TEXT LOGGED [WARNED]: the whole standard error of a load that
# fails with error text TEXT, which the log line shows as LOGGED.
expect_load_failure() {
  {
    [ -z "${3:-}" ] || printf 'TIME WARN %s\n' "$3"
    printf 'TIME ERROR load sheet failed err=%s\n' "$2"
    printf 'Error: %s\n' "$1"
    usage_of_outlays
  } >"$W/want.err"
  mask_times "$W/err" >"$W/err.masked"
  same stderr "$W/err.masked" "$W/want.err"
}

# Lines of twelve cells for the fixture exports: an account line with its
# first cell, and a line whose second cell is the text given.
pad12() { printf '%s;;;;;;;;;;;\n' "$1"; }
# The heading line of a 12-cell export that names its columns.
heading12() { printf 'Konto;Ver.nr;Datum;Text;;;;Projekt;Kostnadsst\303\244lle;;Debet;Kredit\n'; }
second12() { printf ';%s;;;;;;;;;;\n' "$1"; }

# need_room MEM DISK: skips the case (77) unless MEM GiB of memory are
# available and DISK GiB are free in the temporary folder.
need_room() {
  local mem_kb disk_kb
  mem_kb="$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)"
  disk_kb="$(df -Pk "$W" | awk 'NR == 2 { print $4 }')"
  if [ "${mem_kb:-0}" -lt $(($1 * 1048576)) ] || [ "${disk_kb:-0}" -lt $(($2 * 1048576)) ]; then
    echo "needs $1 GiB of memory and $2 GiB of temporary disk" >&2
    return 1
  fi
}

# ---------------------------------------------------------------- cases

# pad_to FILE OFFSET: appends a transaction line that the reader drops (its
# verification cell is empty) whose cell 9 is a sparse hole of NUL bytes,
# so that the next line of FILE starts at byte OFFSET.
pad_to() {
  printf ';;;;;;;;;' >>"$1"
  truncate -s $(($2 - 3)) "$1" || return 1
  printf ';;\n' >>"$1"
}

# A file past 4 GiB whose outlay lines stand on the reader's internal
# boundaries (every 1 GiB): A1 crosses 1 GiB, A2 starts at exactly 2 GiB,
# A4 ends right before 3 GiB, the next line runs from 3 GiB over all of the
# fifth GiB, in which no line starts, and the closing lines lie past 5 GiB.
# Between them, sparse lines that nothing reads; the report must be the one
# of the small fixture.
case_huge_file() {
  local f="$W/huge.csv" a4 g=$((1 << 30))
  need_room 7 1 || return 77
  a4="$(sed -n 8p "$DATA/base.csv")"
  {
    sed -n 2,4p "$DATA/base.csv"
  } >"$f"
  pad_to "$f" $((g - 10)) || return 77
  sed -n 5p "$DATA/base.csv" >>"$f"
  pad_to "$f" $((2 * g)) || return 77
  sed -n 6,7p "$DATA/base.csv" >>"$f"
  pad_to "$f" $((3 * g - ${#a4} - 1)) || return 77
  printf '%s\n' "$a4" >>"$f"
  pad_to "$f" $((5 * g + 5)) || return 77
  sed -n 9,10p "$DATA/base.csv" >>"$f"
  run outlays "$f"
  rm -f "$f"
  expect_status 0
  expect_stdout_file "$DATA/base.out"
  expect_stderr ''
}

# More than 2^32 physical lines: after the first line, 2^32 empty lines
# (they count in line numbers), then a line with the wrong cell count,
# which begins on line 2^32 + 2. A regular file, so that it is read into
# one buffer of its size.
case_huge_line_numbers() {
  local f="$W/lines.csv"
  need_room 6 5 || return 77
  { printf 'a;b\n'; head -c 4294967296 /dev/zero | tr '\0' '\n'; printf 'c\n'; } >"$f" || return 77
  run outlays "$f"
  rm -f "$f"
  expect_status 1
  expect_stdout ''
  expect_load_failure 'record on line 4294967298: wrong number of fields' \
    '"record on line 4294967298: wrong number of fields"' 'line has another number of cells line=4294967298 cells=1 want=2'
}

# One line of 100 MB: the description of the settling line A4 is 10^8
# letters and then the reference, which must still be found.
case_long_line() {
  local f="$W/long.csv"
  {
    sed -n '1,7p' "$DATA/base.csv"
    printf ';A4;2026-02-02;'
    head -c 100000000 /dev/zero | tr '\0' x
    printf ' A2;;;;;sales;;100,00;0,00\n'
    sed -n '9,10p' "$DATA/base.csv"
  } >"$f"
  run outlays "$f"
  expect_status 0
  expect_stdout_file "$DATA/base.out"
  expect_stderr ''
}

# Every line a million cells: the cells past the twelfth are not read.
case_million_cells() {
  local f="$W/wide.csv" pad
  pad="$(head -c 999988 /dev/zero | tr '\0' ';')"
  while IFS= read -r line; do printf '%s%s\n' "$line" "$pad"; done <"$DATA/base.csv" >"$f"
  run outlays "$f"
  expect_status 0
  expect_stdout_file "$DATA/base.out"
  expect_stderr ''
}

# A first line of a million cells fixes that count for every later line.
case_million_cells_mismatch() {
  local f="$W/wide.csv"
  { head -c 999999 /dev/zero | tr '\0' ';'; echo; cat "$DATA/base.csv"; } >"$f"
  run outlays "$f"
  expect_status 1
  expect_stdout ''
  expect_load_failure 'record on line 2: wrong number of fields' \
    '"record on line 2: wrong number of fields"' 'line has another number of cells line=2 cells=12 want=1000000'
}

# 200,000 account lines in a row: every one but the last opens a block
# without lines, and the last is the footer.
case_many_blocks() {
  awk 'BEGIN { for (i = 0; i < 200000; i++) printf "%d x;;;;;;;;;;;\n", i }' >"$W/blocks.csv"
  run outlays "$W/blocks.csv"
  expect_status 0
  expect_stdout ''
  awk 'BEGIN { print "TIME WARN export has no heading line (a first cell holding Konto, cells separated by ;)"
    for (i = 1; i < 200000; i++)
    print "TIME ERROR construct bookeeping account err=\"invalid input table\""
    print "TIME WARN account not in export account=2820" }' >"$W/want.err"
  mask_times "$W/err" >"$W/err.masked"
  same stderr "$W/err.masked" "$W/want.err"
}

# A hundred thousand units with one unsettled outlay each, their cells in
# capitals: one block per unit, in byte order of the lower-cased key.
case_many_units() {
  local n=100000
  {
    heading12
    pad12 '2820 Utlägg'
    second12 opening
    awk -v n="$n" 'BEGIN { for (i = n - 1; i >= 0; i--)
      printf ";A%d;2026-01-10;Outlay %d;;;;;UNIT-%06d;;0,00;1,00\n", i, i, i }'
    second12 closing
    pad12 '2890 Other'
  } >"$W/units.csv"
  run outlays "$W/units.csv"
  expect_status 0
  awk -v n="$n" 'BEGIN { for (i = 0; i < n; i++)
    printf "----- Faulty verifications in unit-%06d -----\nA%d - Outlay %d\ndebet left: 0.00\nkredit left: 1.00\n\n\n", i, i, i }' >"$W/want.out"
  same stdout "$W/out" "$W/want.out"
  expect_stderr ''
}

# A 64 MB export rewritten in place while the program reads it, at the
# same size: once with a hole punched over all of it (its bytes then read
# as zeros), once with all of it written over by lines that hold no ';'
# nor a line end. The program is stopped once it has the file open and has
# read past the few bytes it peeks at to tell the format (the state of the
# file it compares against is taken just before its read), the file is
# changed, and the program goes on: the load must end with the read error.
# A stop can still land before the read begins (the program then reads
# the changed file alone, and rightly reports on that) or, on a fast
# machine, after it ends (the report is the old file's); either is told
# apart by its outcome and tried again. Anything else, a report mixing
# both files above all, fails. Scans that ran past their line to the end
# of the file would take hours over the rows still ahead; the test's
# timeout guards that.
rewritten_export() {
  {
    heading12
    pad12 '2820 Utlägg'
    second12 opening
    awk 'BEGIN { for (i = 1; i <= 640000; i++)
      printf ";A%d;2026-01-10;Outlay number %d with a longer text;;;;;sales;;0,00;1,00\n", i, i }'
    second12 closing
    pad12 '2890 Other'
  } >"$1"
}

# outcome NAME: the last run's exit status, stdout and stderr (times
# masked), as one file to compare.
outcome() {
  { echo "status $status"; cat "$W/out"; mask_times "$W/err"; } >"$W/$1"
}

# read_progress PID: sets `rchar` to the bytes PID has read so far and
# `state` to its process state, with shell builtins only, so that polling
# does not fork. Fails once the process is gone.
read_progress() {
  local k v rest
  rchar='' state=''
  { read -r k v state rest; } 2>/dev/null <"/proc/$1/stat" || return 1
  while read -r k v; do
    [ "$k" = rchar: ] && { rchar="$v"; return 0; }
  done 2>/dev/null <"/proc/$1/io"
  return 1
}

case_rewritten_while_read() {
  local f="$W/rewritten.csv" size pid mode try landed r0 rchar state
  rm -f "$W/old.outcome"
  for mode in punch overwrite; do
    landed=no
    for try in 1 2 3 4 5 6; do
      rewritten_export "$f"
      size="$(stat -c %s "$f")"
      # One thread, so that the read after the stop is long enough to
      # meet the changed bytes; the check after the load is the same.
      TALLYFOX_THREADS=1 "$TF" outlays "$f" >"$W/out" 2>"$W/err" &
      pid=$!
      until ls -l "/proc/$pid/fd" 2>/dev/null | grep -qF "$f"; do
        kill -0 "$pid" 2>/dev/null || break
      done
      if read_progress "$pid"; then
        r0="$rchar"
        while read_progress "$pid" && [ "$state" != Z ] && [ $((rchar - r0)) -le 4096 ]; do :; done
      fi
      kill -STOP "$pid" 2>/dev/null || { wait "$pid"; fail "the program ended before its read could be stopped"; }
      if [ "$mode" = punch ]; then
        fallocate -p -o 0 -l "$size" "$f" || { kill -CONT "$pid"; wait "$pid"; return 77; }
      else
        head -c "$size" /dev/zero | tr '\0' x | dd of="$f" conv=notrunc status=none
      fi
      kill -CONT "$pid"
      wait "$pid"
      status=$?
      if [ "$status" -eq 1 ]; then
        landed=yes
        break
      fi
      outcome try.outcome
      TALLYFOX_THREADS=1 run outlays "$f"
      outcome changed.outcome
      cmp -s "$W/try.outcome" "$W/changed.outcome" && continue
      if [ ! -e "$W/old.outcome" ]; then
        rewritten_export "$f"
        TALLYFOX_THREADS=1 run outlays "$f"
        outcome old.outcome
      fi
      cmp -s "$W/try.outcome" "$W/old.outcome" && continue
      # Neither file's report: show what the run gave.
      sed -n '1p' "$W/try.outcome" >&2
      tail -n 20 "$W/try.outcome" >&2
      fail "$mode: the run read neither the old file nor the changed one whole, and did not fail"
    done
    [ "$landed" = yes ] || fail "$mode: in six tries the change never landed inside the read"
    expect_stdout ''
    expect_load_failure "read $f: file changed while it was being read" \
      "\"read $f: file changed while it was being read\""
  done
}

# A quoted cell that never closes runs to the end of the file, so the line
# where it opens (line 6) has four cells instead of twelve.
case_unclosed_quote() {
  local f="$W/unclosed.csv"
  sed '6s/;Tåg;/;"Tåg;/' "$DATA/base.csv" >"$f"
  run outlays "$f"
  expect_status 1
  expect_stdout ''
  expect_load_failure 'record on line 6: wrong number of fields' \
    '"record on line 6: wrong number of fields"' 'line has another number of cells line=6 cells=4 want=12'
}

# Opened in the last cell of the last line, the unclosed quote costs no
# cell: the load succeeds.
case_unclosed_quote_last_cell() {
  local f="$W/unclosed.csv"
  { sed -n '1,9p' "$DATA/base.csv"; printf '2890 Other;;;;;;;;;;;"never closed\n;;\n'; } >"$f"
  run outlays "$f"
  expect_status 0
  expect_stdout_file "$DATA/base.out"
  expect_stderr ''
}

# A file of NUL bytes and line ends: three one-cell lines, all account
# lines; the first two open blocks without lines, the last is the footer.
case_nul_only() {
  printf '\0\0\n\0\n\0\0\0' >"$W/nul.csv"
  run outlays "$W/nul.csv"
  expect_status 0
  expect_stdout ''
  expect_stderr 'TIME WARN export has no heading line (a first cell holding Konto, cells separated by ;)
TIME ERROR construct bookeeping account err="invalid input table"
TIME ERROR construct bookeeping account err="invalid input table"
TIME WARN account not in export account=2820
'
}

# NUL bytes inside cells are ordinary bytes: "A<NUL>2" names A2 (NUL is no
# word character), and unit key and description print them unchanged.
case_nul_in_cells() {
  local f="$W/nul.csv"
  {
    sed -n '1,5p' "$DATA/base.csv" | sed 's/;sales;/;sa\x00les;/'
    printf ';A\0%s;2026-01-12;T\0g;;;;;sa\0les;;0,00;300,00\n' 2
    sed -n '7,10p' "$DATA/base.csv" | sed 's/;sales;/;sa\x00les;/; s/payment A2/payment A\x002/'
  } >"$f"
  run outlays "$f"
  expect_status 0
  printf -- '----- Faulty verifications in sa\0les -----\nA2 - T\0g\ndebet left: 0.00\nkredit left: 200.00\ncontributing verifications: [A4]\n\n\n' >"$W/want.out"
  same stdout "$W/out" "$W/want.out"
  expect_stderr ''
}

# Invalid UTF-8 in every cell: cells keep their bytes, references are found
# across broken bytes, the unit key lower-cases broken bytes as Windows-1252
# and ASCII as ASCII, and a broken account number gives a diagnostic with its
# escapes.
case_invalid_utf8() {
  local f="$W/latin1.csv"
  printf '%b' \
    '\xffHuvudbok\xfe;\xc3;;;;;;;;;;\n' \
    '\xc3Konto\xff;Ver\xed\xa0\x80;Datum\xc0\xaf;;;;;;;;;\n' \
    '2820 Utl\xe4gg;;;;;;;;;;;\n' \
    ';Ing\xe5ende saldo;;;;;;;;;;\n' \
    ';\xffA\xfe1;2026-01-10;Hotell \xc0\xaf;\xff;;;\xfe;F\xd6RS\xff;;0,00;450,00\n' \
    ';A2;2026-01-12;T\xe5g;;;;;F\xd6RS\xff;;0,00;300,00\n' \
    ';A3;2026-02-01;Repaid A\xf51;;;;;F\xd6RS\xff;;450,00;0,00\n' \
    ';A4;2026-02-02;\xfePart payment A2;;;;;f\xd6rs\xff;;100,00;0,00\n' \
    ';Utg\xe5ende saldo;;;;;;;;;;\n' \
    '28\xff20 Fel;;;;;;;;;;;\n' \
    ';skipped;;;;;;;;;;\n' \
    ';A9;2026-03-01;Lost;;;;;F\xd6RS\xff;;0,00;1,00\n' \
    ';closing;;;;;;;;;;\n' \
    '2890 \xd6vrigt;;;;;;;;;;;\n' >"$f"
  run outlays "$f"
  expect_status 0
  printf -- '----- Faulty verifications in f\xf6rs\xff -----\nA2 - T\xe5g\ndebet left: 0.00\nkredit left: 200.00\ncontributing verifications: [A4]\n\n\n' >"$W/want.out"
  same stdout "$W/out" "$W/want.out"
  expect_stderr 'TIME WARN export heading does not name its columns (cells separated by ;) missing=Ver.nr,Datum,Text,Kostnadsställe,Debet,Kredit
TIME ERROR construct bookeeping account err="parse integer: parsing \"28\\xff20\": invalid syntax"
'
}

# A file its user may not read. Run as root (CI), the check drops to
# nobody, who cannot read it either.
case_unreadable() {
  local f="$W/secret.csv" as=()
  cp "$DATA/base.csv" "$f"
  chmod 000 "$f"
  chmod 755 "$W"
  if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null || return 77
    as=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
    "${as[@]}" test -x "$TF" || return 77
  fi
  # Leak checking stops the world with ptrace, which a process that has
  # changed its user may not do; memory errors are still caught.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    "${as[@]}" "$TF" outlays "$f" >"$W/out" 2>"$W/err"
  status=$?
  expect_status 1
  expect_stdout ''
  expect_load_failure "open $f: permission denied" "\"open $f: permission denied\""
}

# A FIFO is read to its end like a file of unknown size.
case_fifo() {
  mkfifo "$W/pipe"
  # Bounded, so that a run that never opens the FIFO cannot hang the test.
  timeout 120 cp "$DATA/base.csv" "$W/pipe" &
  timeout 120 "$TF" outlays "$W/pipe" >"$W/out" 2>"$W/err"
  status=$?
  wait
  expect_status 0
  expect_stdout_file "$DATA/base.out"
  expect_stderr ''
}

# A directory opens but cannot be read.
case_directory() {
  mkdir "$W/dir"
  run outlays "$W/dir"
  expect_status 1
  expect_stdout ''
  expect_load_failure "read $W/dir: is a directory" "\"read $W/dir: is a directory\""
}

case_missing_file() {
  run outlays "$W/nosuch.csv"
  expect_status 1
  expect_stdout ''
  expect_load_failure "open $W/nosuch.csv: no such file or directory" \
    "\"open $W/nosuch.csv: no such file or directory\""
}

# A path with a line feed, a tab and a broken byte: the error text holds
# them as they are, the log line escapes them.
case_hostile_path() {
  local p
  p="$W/a"$'\n'"b"$'\t'$'\xff'".csv"
  run outlays "$p"
  expect_status 1
  expect_stdout ''
  expect_load_failure "open $p: no such file or directory" \
    "\"open $W/a\\nb\\t\\xff.csv: no such file or directory\""
}

# A name longer than the system takes.
case_long_path() {
  local p
  p="$W/$(head -c 5000 /dev/zero | tr '\0' a).csv"
  run outlays "$p"
  expect_status 1
  expect_stdout ''
  expect_load_failure "open $p: file name too long" "\"open $p: file name too long\""
}

# An empty file and /dev/null hold no lines: no accounts, no report, and
# the account is told missing.
case_empty_file() {
  : >"$W/empty.csv"
  for f in "$W/empty.csv" /dev/null; do
    run outlays "$f"
    expect_status 0
    expect_stdout ''
    expect_stderr 'TIME WARN export has no heading line (a first cell holding Konto, cells separated by ;)
TIME WARN account not in export account=2820
'
  done
}

# Standard output closed: the report and the help cannot be written, which
# fails the run with the system's reason. A run that fails before writing
# anything says only why it failed.
case_stdout_closed() {
  "$TF" outlays "$DATA/base.csv" >&- 2>"$W/err"
  status=$?
  expect_status 1
  expect_stderr 'Error: write standard output: bad file descriptor
'
  "$TF" --help >&- 2>"$W/err"
  status=$?
  expect_status 1
  expect_stderr 'Error: write standard output: bad file descriptor
'
  "$TF" outlays "$W/nosuch.csv" >&- 2>"$W/err"
  status=$?
  expect_status 1
  expect_load_failure "open $W/nosuch.csv: no such file or directory" \
    "\"open $W/nosuch.csv: no such file or directory\""
  # Standard error closed as well: the same exit status, no crash.
  "$TF" outlays "$DATA/base.csv" >&- 2>&-
  status=$?
  expect_status 1
  "$TF" outlays "$W/nosuch.csv" >&- 2>&-
  status=$?
  expect_status 1
}

# An export with `n` unsettled outlays in unit "sales", for reports larger
# than any pipe buffer.
many_faults() {
  local n="$1"
  heading12
  pad12 '2820 Utlägg'
  second12 opening
  awk -v n="$n" 'BEGIN { for (i = 1; i <= n; i++)
    printf ";A%d;2026-01-10;Outlay number %d;;;;;sales;;0,00;1,00\n", i, i }'
  second12 closing
  pad12 '2890 Other'
}

# expect_no_space ARGS...: runs the program with standard output on
# /dev/full and expects the one line of a failed write.
expect_no_space() {
  "$TF" "$@" >/dev/full 2>"$W/err"
  status=$?
  expect_status 1
  expect_stderr 'Error: write standard output: no space left on device
'
}

# A full disk: every write fails. The run fails with one line, also when
# the report is many times the output buffer, so that the failure comes in
# the middle of the report and later pieces are dropped unwritten.
case_full_disk() {
  many_faults 20000 >"$W/many.csv"
  expect_no_space outlays "$DATA/base.csv"
  expect_no_space outlays "$W/many.csv"
  expect_no_space --help
  expect_no_space completion bash
  # Standard error full as well: a failed run still ends with status 1.
  "$TF" outlays "$DATA/base.csv" >/dev/full 2>/dev/full
  status=$?
  expect_status 1
  "$TF" outlays "$W/nosuch.csv" >/dev/full 2>/dev/full
  status=$?
  expect_status 1
}

# A reader that goes away after the first byte: the writes that follow fail
# (no death by SIGPIPE) and the status stays 0.
case_broken_pipe() {
  many_faults 20000 >"$W/many.csv"
  "$TF" outlays "$W/many.csv" 2>"$W/err" | head -c 1 >/dev/null
  status=${PIPESTATUS[0]}
  expect_status 0
  expect_stderr ''
}

# No memory left: with the address space limited, a file that cannot be
# held, and a file that can be held but whose rows cannot, each end with the
# one line and status 1, not an abort. The small export still runs under
# the same limit, so the limit leaves room for ordinary work.
case_out_of_memory() {
  local limit_kb=65536
  if [ -n "${HOSTILE_SANITIZED:-}" ]; then
    # AddressSanitizer reserves terabytes of shadow address space at start.
    echo "skipped: a sanitizer build cannot start under a small RLIMIT_AS" >&2
    return 77
  fi
  if [ -n "${HOSTILE_EMULATED:-}" ]; then
    # qemu-user's own code buffer alone is larger than the limit.
    echo "skipped: an emulated program cannot start under a small RLIMIT_AS" >&2
    return 77
  fi
  truncate -s 1G "$W/sparse.csv" || return 77
  many_faults 600000 >"$W/rows.csv"
  ( ulimit -v "$limit_kb" && exec "$TF" outlays "$DATA/base.csv" ) >"$W/out" 2>"$W/err"
  status=$?
  expect_status 0
  expect_stdout_file "$DATA/base.out"
  expect_stderr ''
  # The rows are built and netted on worker threads unless there is one:
  # memory that runs out there ends the run the same way.
  local threads
  for threads in 1 3; do
    for f in "$W/sparse.csv" "$W/rows.csv"; do
      ( ulimit -v "$limit_kb" && TALLYFOX_THREADS=$threads exec "$TF" outlays "$f" ) >"$W/out" 2>"$W/err"
      status=$?
      expect_status 1
      expect_stderr 'Error: out of memory
'
    done
  done
}

# many_units N: an outlay account of N units of 4000 lines each, half of
# them outlays and half their settlements, every tenth outlay left open.
many_units() {
  heading12
  pad12 '2820 Utlägg'
  second12 opening
  awk -v n="$1" 'BEGIN { for (u = 1; u <= n; u++) for (i = 1; i <= 2000; i++) {
    k = u * 10000 + i
    printf ";A%d;2026-01-10;Outlay %d;;;;;unit %d;;0,00;1,00\n", k, k, u
    if (i % 10 != 0) printf ";B%d;2026-01-11;Repaid A%d;;;;;unit %d;;1,00;0,00\n", k, k, u } }'
  second12 closing
  pad12 '2890 Other'
}

# Under an address-space limit, a run on several threads ends with the
# whole report, or with nothing on standard output and the one line: at
# every limit from where nothing fits to where everything does.
case_out_of_memory_whole_or_nothing() {
  if [ -n "${HOSTILE_SANITIZED:-}${HOSTILE_EMULATED:-}" ]; then
    echo "skipped: a sanitizer build or an emulator cannot start under this RLIMIT_AS" >&2
    return 77
  fi
  many_units 24 >"$W/units.csv"
  "$TF" outlays "$W/units.csv" >"$W/full.out" 2>/dev/null || fail "the export does not run without a limit"
  local limit_mb r
  for limit_mb in $(seq 40 6 160); do
    for r in 1 2 3; do
      ( ulimit -v $((limit_mb * 1024)) && TALLYFOX_THREADS=7 exec "$TF" outlays "$W/units.csv" ) >"$W/out" 2>"$W/err"
      status=$?
      if [ "$status" = 0 ]; then
        same stdout "$W/out" "$W/full.out"
        expect_stderr ''
      else
        expect_status 1
        expect_stdout ''
        expect_stderr 'Error: out of memory
'
      fi
    done
  done
}

# Inputs built against tables keyed by a fixed hash: numbers that one
# fixed, invertible function puts in one slot, unit texts with one
# std::hash value. With a fixed hash each takes minutes; the test's time
# limit is the guard, and the report must be exact.
attack() {
  python3 "$HERE/attack-case" "$1" "$2" "$W/attack.csv" "$W/want.out" || return 77
  run outlays "$W/attack.csv"
  expect_status 0
  same stdout "$W/out" "$W/want.out"
  expect_stderr ''
}
case_flood_references() { attack refs-collide 16M; }
case_flood_verifications() { attack lines-collide 16M; }
case_flood_units() { attack units-collide 32M; }

# Inputs that cost many bytes of memory per byte of input where references,
# contributor lists or fault records are copied: the report must come out
# within an address space of 12 bytes per input byte and 64 MiB.
memory_attack() {
  if [ -n "${HOSTILE_SANITIZED:-}${HOSTILE_EMULATED:-}" ]; then
    echo "skipped: a sanitizer build or an emulator cannot start under this RLIMIT_AS" >&2
    return 77
  fi
  python3 "$HERE/attack-case" "$1" 32M "$W/attack.csv" "$W/want.out" || return 77
  local size limit_kb
  size=$(stat -c %s "$W/attack.csv")
  limit_kb=$(( (size * 12 + 64 * 1024 * 1024) / 1024 ))
  ( ulimit -v "$limit_kb" && exec "$TF" outlays "$W/attack.csv" ) >"$W/out" 2>"$W/err"
  status=$?
  expect_status 0
  same stdout "$W/out" "$W/want.out"
  expect_stderr ''
}
case_memory_spaced_references() { memory_attack refs-spaced; }
case_memory_packed_references() { memory_attack refs-packed; }
case_memory_description() { memory_attack description; }
case_memory_cells() { memory_attack cells; }

fn="case_${CASE//-/_}"
declare -F "$fn" >/dev/null || { echo "no such case: $CASE" >&2; exit 2; }
"$fn"
rc=$?
[ "$rc" -eq 77 ] && { echo "SKIP [$CASE]" >&2; exit 77; }
[ "$rc" -eq 0 ] || exit 1
echo "PASS [$CASE]"
