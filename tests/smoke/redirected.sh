#!/usr/bin/env bash
# The program with standard input and output redirected, run under xvfb-run:
# the keys come from the file, carriage return being Enter, and the reports
# go to standard output with no key prompt; the window opens and closes by
# itself.
#
#   redirected.sh TALWERN WORK_DIR
set -uo pipefail
talwern=$1
source "$(dirname "$0")/lib.sh"
begin_test redirected "$2"

# Runs the program on the keys in KEYS and compares its standard output,
# with the report's address digits replaced by X, with WANTED.
run() {
  local name=$1 keys=$2 wanted=$3
  printf '%b' "$keys" > "$name.keys"
  timeout 60 "$talwern" < "$name.keys" > "$name.out" 2> "$name.err"
  local status=$?
  [ "$status" -eq 0 ] || fail "$name: exit status $status, not 0"
  [ -s "$name.err" ] && fail "$name: wrote to standard error: $(cat "$name.err")"
  sed -E 's/[0-9A-F]{4}:[0-9A-F]{4}/XXXX:XXXX/' "$name.out" > "$name.seen"
  printf '%b' "$wanted" > "$name.wanted"
  cmp -s "$name.seen" "$name.wanted" ||
    fail "$name: standard output differs: $(od -c "$name.out" | head -n 8)"
  if xdotool search --name '^TALWERN$' > /dev/null; then fail "$name: the window is still there"; fi
}

# An edit, then the stop command: its report, and no key prompt. (A sweep
# would stop at once: the file's next byte is a key waiting.)
run stop 'xhigh\r\n0.5\r\nstop\r\n' '\r\n\r\nSTOP in module TALWERN  at address XXXX:XXXX\r\n'
# Line feeds and NUL bytes are no keys: the same commands.
run line_feeds 'x\n\0high\r\n\n0.5\rst\0op\r' '\r\n\r\nSTOP in module TALWERN  at address XXXX:XXXX\r\n'
# An empty input: the first line read finds its end.
run empty '' '\r\nInput past end of file in module TALWERN  at address XXXX:XXXX\r\n'
# The input ends during a sweep: the sweep's key poll ends the program, silently.
run ends_in_sweep 'go\r' ''

end_test "every run read its keys from the file and reported on standard output"
