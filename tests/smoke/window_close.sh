#!/usr/bin/env bash
# The host ending the program, run under xvfb-run: the window's close button
# and SIGTERM during a long sweep, SIGINT while the program waits for a key
# at the prompt. Each time the program ends through its own tail, exits with
# status 0 and takes its window with it.
#
#   window_close.sh TALWERN CLOSER WORK_DIR
set -uo pipefail
talwern=$1 closer=$2 work=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
export SDL_AUDIODRIVER=dummy
failures=0

fail() {
  echo "window close: $*" >&2
  failures=$((failures + 1))
}

start() {
  script -qfec "$talwern" /dev/null < /dev/null > "$1.terminal" 2>&1 &
  terminal=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^TALWERN$' | head -n 1)
  xdotool windowfocus "$window"
  sleep 0.5
}

type_line() {
  xdotool type --delay 40 "$1"
  xdotool key Return
}

# A sweep of 32768 columns of 32767 iterations, far longer than the wait
# below: the close comes while it runs.
start_long_sweep() {
  type_line npts
  type_line 32767
  type_line to
  type_line 32767
  type_line go
  sleep 1
}

finish() {
  local name=$1
  for _ in $(seq 1 600); do
    kill -0 "$terminal" 2> /dev/null || break
    sleep 0.1
  done
  if kill -0 "$terminal" 2> /dev/null; then
    fail "$name: the program did not end"
    kill -KILL "$terminal"
    return
  fi
  wait "$terminal"
  local status=$?
  [ "$status" -eq 0 ] || fail "$name: exit status $status, not 0"
  if xdotool search --name '^TALWERN$' > /dev/null; then fail "$name: the window is still there"; fi
}

start close_button
if [ -z "$window" ]; then fail "close_button: no window"; else
  start_long_sweep
  "$closer" "$window" || fail "close_button: the close could not be sent"
  finish close_button
fi

start sigterm
if [ -z "$window" ]; then fail "sigterm: no window"; else
  start_long_sweep
  kill -TERM "$(xdotool getwindowpid "$window")"
  finish sigterm
fi

start sigint
if [ -z "$window" ]; then fail "sigint: no window"; else
  kill -INT "$(xdotool getwindowpid "$window")"
  finish sigint
fi

[ "$failures" -eq 0 ] || exit 1
echo "window close: the close button, SIGTERM and SIGINT each ended the program with status 0"
