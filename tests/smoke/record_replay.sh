#!/usr/bin/env bash
# A session recorded and replayed, run under xvfb-run: a long sweep (32768
# columns of 32767 iterations over the chaotic c from -2 to -1.8, which
# takes one core about half a second) stopped by a key typed a tenth
# of a second after the Enter that starts it, the plane saved with Print
# Screen while the program waits at the prompt, then SIGTERM. The
# recording ends with the key that stopped the sweep, behind the polls
# before it (the prompt that follows needs no pause, as no poll came
# between); talwern-replay, run as the window's closing line says, draws
# from it the same plane, pixel for pixel, but for the line editor's
# cursor mark, which the window shows while it waits and the replay takes
# away when its script runs out.
#
#   record_replay.sh TALWERN REPLAY PICTURES_PY WORK_DIR
set -uo pipefail
talwern=$1 replay=$2 pictures=$3
source "$(dirname "$0")/lib.sh"
begin_test "record and replay" "$4"

# Held to one core, the sweep takes about half a second even at the
# x87's full speed, and the key below is queued a tenth of a second behind
# its Enter by the same typing, so it comes inside the sweep however loaded
# the machine: a key typed after watching the recording could come too late.
cores=$(python3 -c 'import os; print(sorted(os.sched_getaffinity(0))[0])')
start_window "taskset -c $cores $talwern --record session.keys 2> stderr.txt" || give_up "no window titled TALWERN appeared"
pid=$(xdotool getwindowpid "$window")
type_line xhigh
type_line -1.8
type_line npts
type_line 32767
type_line to
type_line 32767
xdotool type --delay 40 -- go
xdotool key --delay 100 Return x
wait_for 30 "the key that stops the sweep taken" recording_ends session.keys '}x' || exit 1
# The recording is whole: the plane the window comes to is its replay's.
timeout 300 "$replay" --keys session.keys --screen replayed.png > replay.out 2> replay.err
status=$?
[ "$status" -eq 0 ] || fail "talwern-replay: status $status: $(cat replay.err)"
until_plane_is "$pictures" replayed.png
kill -TERM "$pid"
expect_end "at SIGTERM" 10

grep -Eq '^\{polls [1-9][0-9]*\}x$' <(tail -n 1 session.keys) ||
  fail "the recording does not end with the sweep's key behind its polls: $(cat session.keys)"

# The replay the window's closing line names draws that plane too: for a
# session ended from outside it names no --console, whose replay would
# draw its own end (fault 62 as the script runs out at the prompt, and the
# key prompt) over the status lines.
hint=$(sed -n 's/^talwern: the session is recorded in session.keys; replay it with: talwern-replay //p' stderr.txt)
[ "$hint" = "--keys session.keys" ] || fail "the closing line names other options: $(cat stderr.txt)"
read -ra hinted <<< "$hint"
timeout 300 "$replay" "${hinted[@]}" --screen hinted.png > hinted.out 2> hinted.err
cmp -s hinted.png replayed.png || fail "the hinted replay does not draw the window's plane"

end_test "$(grep -Eo '\{polls [0-9]+\}x' session.keys) replayed to the window's plane"
