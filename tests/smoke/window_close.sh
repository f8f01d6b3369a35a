#!/usr/bin/env bash
# The host ending the program, run under xvfb-run: the window's close button
# and SIGTERM during a long sweep, SIGINT while the program waits for a key
# at the prompt. Each time the program ends through its own tail, exits with
# status 0 and takes its window with it.
#
#   window_close.sh TALWERN CLOSER WORK_DIR
set -uo pipefail
talwern=$1 closer=$2
source "$(dirname "$0")/lib.sh"
begin_test "window close" "$3"

# A sweep of 32768 columns of 32767 iterations, far longer than the test:
# the close comes while it runs, once the program has taken its go (its
# recording, $1.keys, ends with it).
start_long_sweep() {
  type_line npts
  type_line 32767
  type_line to
  type_line 32767
  type_line go
  wait_for 30 "the long sweep's go taken" recording_ends "$1.keys" 'go\n'
}

if start_window "$talwern --record close_button.keys" close_button.terminal; then
  start_long_sweep close_button
  "$closer" "$window" || fail "close_button: the close could not be sent"
  expect_end close_button 60
else
  fail "close_button: no window"
fi

if start_window "$talwern --record sigterm.keys" sigterm.terminal; then
  start_long_sweep sigterm
  kill -TERM "$(xdotool getwindowpid "$window")"
  expect_end sigterm 60
else
  fail "sigterm: no window"
fi

if start_window "$talwern" sigint.terminal; then
  kill -INT "$(xdotool getwindowpid "$window")"
  expect_end sigint 60
else
  fail "sigint: no window"
fi

end_test "the close button, SIGTERM and SIGINT each ended the program with status 0"
