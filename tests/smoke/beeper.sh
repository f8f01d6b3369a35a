#!/usr/bin/env bash
# The beeper heard through SDL audio, run under xvfb-run with SDL's disk
# audio driver recording what would have been played: the tone at the end of
# a sweep and the line editor's bell.
#
#   beeper.sh TALWERN CHECKER WORK_DIR
set -uo pipefail
talwern=$1 checker=$2 work=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/beeper.raw"

fail() {
  echo "beeper: $*" >&2
  kill "$terminal" 2> /dev/null
  exit 1
}

script -qfec "$talwern" /dev/null < /dev/null > terminal.txt 2>&1 &
terminal=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^TALWERN$' | head -n 1)
[ -n "$window" ] || fail "no window titled TALWERN appeared"
xdotool windowfocus "$window"
sleep 0.5
xdotool type --delay 40 go
xdotool key Return
sleep 1
xdotool key ctrl+g  # the line editor beeps at Ctrl-G
sleep 1
xdotool type --delay 40 stop
xdotool key Return
sleep 1
xdotool key space
for _ in $(seq 1 200); do
  kill -0 "$terminal" 2> /dev/null || break
  sleep 0.1
done
kill -0 "$terminal" 2> /dev/null && fail "the program did not end"
wait "$terminal"
status=$?
[ "$status" -eq 0 ] || fail "exit status $status, not 0"

# The sweep's end: tone(70, 1), 22 + 11 = 33 player periods of 2048 / 1193182 s,
# at 1193182 / floor(1193180 / 70) = 1193182 / 17045 Hz. Then the bell, 800 Hz
# for an eighth of a second.
"$checker" beeper.raw 70.001877:0.0566418 800:0.125 || fail "the recording differs"
