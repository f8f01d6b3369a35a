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
talwern=$1 checker=$2 expected=$3
source "$(dirname "$0")/lib.sh"
begin_test "window journey" "$4"

start_window "$talwern --record journey.keys" || give_up "no window titled TALWERN appeared"
type_line go
wait_for 60 "the sweep to end at the prompt" recording_ends journey.keys 'go\n{idle}' || exit 1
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
  give_up "the stop screen did not appear; the last screenshot is $PWD/screen.ppm"
fi

# The report went to the window, not to the terminal.
if grep -q STOP terminal.txt; then give_up "the stop report went to the terminal"; fi

xdotool key space
expect_end "after the key prompt"
end_test "the stop screen was shown, the program ended with status 0 and closed its window"
