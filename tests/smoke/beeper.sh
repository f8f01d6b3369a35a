#!/usr/bin/env bash
# The beeper heard through SDL audio, run under xvfb-run with SDL's disk
# audio driver recording what would have been played: the tone at the end of
# a sweep and the line editor's bell.
#
#   beeper.sh TALWERN CHECKER WORK_DIR
set -uo pipefail
talwern=$1 checker=$2
source "$(dirname "$0")/lib.sh"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$3/beeper.raw"
begin_test beeper "$3"

start_window "$talwern --record beeper.keys" || give_up "no window titled TALWERN appeared"
type_line go
wait_for 60 "the sweep to end at the prompt" recording_ends beeper.keys 'go\n{idle}' || exit 1
# The bell waits for the tone that sounds on: rung before the tone is over,
# it would follow it with no silence between, as one tone of two pitches.
tone_heard() { "$checker" beeper.raw 70.001877:0.0566418 > /dev/null 2>&1; }
wait_for 30 "the sweep's tone heard whole" tone_heard || exit 1
xdotool key ctrl+g  # the line editor beeps at Ctrl-G
type_line stop
wait_for 30 "the key prompt after stop" recording_ends beeper.keys 'stop\n{wait}' || exit 1
xdotool key space
expect_end "after the key prompt" || exit 1

# The sweep's end: tone(70, 1), 22 + 11 = 33 player periods of 2048 / 1193182 s,
# at 1193182 / floor(1193180 / 70) = 1193182 / 17045 Hz. Then the bell, 800 Hz
# for an eighth of a second.
"$checker" beeper.raw 70.001877:0.0566418 800:0.125 || fail "the recording differs"
end_test "the sweep's tone and the bell were heard"
