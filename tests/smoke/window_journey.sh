#!/usr/bin/env bash
# The program in a real window, run under xvfb-run. Standard input and output
# are a pseudo-terminal (script(1)), so the window is the console: its keys
# are the keyboard and the reports appear on its screen. The keys are typed
# with xdotool; the stop screen is read back from a screenshot of the window,
# resized first so that the picture is letterboxed; then a key ends the
# program, which must exit with status 0 and take its window with it.
#
#   window_journey.sh TALWERN CHECKER EXPECTED_SCREEN WORK_DIR
set -uo pipefail
talwern=$1 checker=$2 expected=$3 work=$4
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
export SDL_AUDIODRIVER=dummy

script -qfec "$talwern" /dev/null < /dev/null > terminal.txt 2>&1 &
terminal=$!

fail() {
  echo "window journey: $*" >&2
  kill "$terminal" 2> /dev/null
  exit 1
}

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^TALWERN$' | head -n 1)
[ -n "$window" ] || fail "no window titled TALWERN appeared"
xdotool windowfocus "$window"
sleep 0.5

type_line() {
  xdotool type --delay 40 "$1"
  xdotool key Return
}
type_line go
sleep 2  # the sweep, 151 x 75 iterations, is long over by then
type_line xhigh
type_line 0.5
type_line stop
# A window wider than 4:3, wholly on the screen so that the screenshot
# holds all of it: the picture stands between black borders.
xdotool windowmove "$window" 0 0
xdotool windowsize "$window" 1000 700

shown=
for _ in $(seq 1 40); do
  sleep 0.5
  import -window "$window" -depth 8 ppm:screen.ppm || continue
  if "$checker" screen.ppm "$expected" screen.pbm 2> differences.txt; then
    shown=yes
    break
  fi
done
if [ -z "$shown" ]; then
  cat differences.txt >&2
  fail "the stop screen did not appear; the last screenshot is $work/screen.ppm"
fi

# The report went to the window, not to the terminal.
if grep -q STOP terminal.txt; then fail "the stop report went to the terminal"; fi

xdotool key space
for _ in $(seq 1 200); do
  kill -0 "$terminal" 2> /dev/null || break
  sleep 0.1
done
kill -0 "$terminal" 2> /dev/null && fail "the program did not end after the key prompt"
wait "$terminal"
status=$?
[ "$status" -eq 0 ] || fail "exit status $status, not 0"
if xdotool search --name '^TALWERN$' > /dev/null; then fail "the window is still there"; fi
echo "window journey: the stop screen was shown, the program ended with status 0 and closed its window"
