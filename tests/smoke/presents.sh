#!/usr/bin/env bash
# Nothing is presented while nothing changes, run under xvfb-run: the X
# server's damage on the window is counted over a second at the prompt
# (the graphics mode has no cursor to blink: no frame at all) and on the
# help page (its cursor blinks every 160 ms: at most 7 frames in a second,
# and at least 3, so the blink is still seen).
#
#   presents.sh TALWERN COUNTER WORK_DIR
set -uo pipefail
talwern=$1 counter=$2 work=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
export SDL_AUDIODRIVER=dummy
failures=0
fail() {
  echo "presents: $*" >&2
  failures=$((failures + 1))
}

script -qfec "$talwern" /dev/null < /dev/null > terminal.txt 2>&1 &
terminal=$!
trap 'kill "$terminal" 2> /dev/null' EXIT
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^TALWERN$' | head -n 1)
[ -n "$window" ] || { echo "presents: no window titled TALWERN appeared" >&2; exit 1; }
xdotool windowfocus "$window"
sleep 1.5

prompt=$("$counter" "$window" 1000)
[ "$prompt" = 0 ] || fail "$prompt frames in a second at the prompt, not 0"

xdotool type --delay 40 help
xdotool key Return
sleep 1
help=$("$counter" "$window" 1000)
[ "$help" -ge 3 ] && [ "$help" -le 7 ] || fail "$help frames in a second on the help page, not 3 to 7"

[ "$failures" -eq 0 ] || exit 1
echo "presents: $prompt frames in a second at the prompt, $help on the help page"
