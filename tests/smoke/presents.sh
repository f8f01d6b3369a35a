#!/usr/bin/env bash
# Nothing is presented while nothing changes, run under xvfb-run: the X
# server's damage on the window is counted over a second at the prompt
# (the graphics mode has no cursor to blink: no frame at all) and on the
# help page (its cursor blinks every 160 ms: at most 7 frames in a second,
# and at least 3, so the blink is still seen). With the afterglow, idle
# costs nothing either once the fade is over, and on the help page each
# blink's fade asks for frames of its own: more than the blinks alone.
#
#   presents.sh TALWERN COUNTER WORK_DIR
set -uo pipefail
talwern=$1 counter=$2
source "$(dirname "$0")/lib.sh"
begin_test presents "$3"

# OPTIONS: a window started with them, at rest a second at the prompt and
# a second on the help page; the frames presented in each, as "PROMPT HELP".
frames_at_rest() {
  start_window "$talwern $1" || give_up "no window titled TALWERN appeared with '$1'"
  sleep 1
  local prompt help
  prompt=$("$counter" "$window" 1000)
  type_line help
  sleep 1
  help=$("$counter" "$window" 1000)
  kill "$terminal" 2> /dev/null
  wait "$terminal" 2> /dev/null
  echo "$prompt $help"
}

read -r prompt help < <(frames_at_rest "")
[ "$prompt" = 0 ] || fail "$prompt frames in a second at the prompt, not 0"
[ "$help" -ge 3 ] && [ "$help" -le 7 ] || fail "$help frames in a second on the help page, not 3 to 7"
read -r glow_prompt glow_help < <(frames_at_rest "--palette afterglow")
[ "$glow_prompt" = 0 ] || fail "$glow_prompt frames in a second at the prompt in the afterglow, not 0"
[ "$glow_help" -gt 7 ] || fail "$glow_help frames in a second on the help page in the afterglow, not more than 7"

end_test "$prompt frames in a second at the prompt, $help on the help page; in the afterglow $glow_prompt and $glow_help"
