#!/usr/bin/env bash
# Exploring in the window, run under xvfb-run, with real pointer events:
#   - the title reads c and x under the pointer, in the plot's mapping, as
#     the shortest decimals of the pixel, and nothing off the plot;
#   - a middle-button drag, and Shift with a left drag, move the picture by
#     whole pixels: a box shows the part that will fill the plot while it
#     is dragged, nothing is typed until it is let go, and then the bounds
#     are typed as a user would;
#   - over the plot the pointer has a shape of its own, the crosshair, and
#     the same shape wherever it is on the plot (where CURSOR_SHAPE, which
#     reads the pointer's shape from the X server, is not -);
#   - the recording of the session, replayed by talwern-replay, draws the
#     window's plane pixel for pixel after each drag.
#
#   explore.sh TALWERN REPLAY PICTURES_PY CURSOR_SHAPE WORK_DIR
set -uo pipefail
talwern=$1 replay=$2 pictures=$3 cursor_shape=$4
source "$(dirname "$0")/lib.sh"
begin_test explore "$5"

# The window's point at the middle of the plane's pixel X, Y, in a window
# of 960 x 720 that the picture fills.
at() { echo $((($1 * 2 + 1) * 960 / 1440)) $((($2 * 2 + 1) * 720 / 696)); }
title() { xdotool getwindowname "$window"; }
# TITLE WHAT: until the window's title is TITLE, for at most 30 seconds.
until_title() {
  for _ in $(seq 1 300); do
    [ "$(title)" = "$1" ] && return 0
    sleep 0.1
  done
  fail "$2: the title never read \"$1\" (it reads \"$(title)\")"
  return 1
}
# GOS: until the recording holds GOS sweeps begun, for at most 30 seconds.
until_swept() {
  for _ in $(seq 1 300); do
    [ "$(grep -c '^go$' explore.keys)" -ge "$1" ] && return 0
    sleep 0.1
  done
  fail "the recording never held $1 go: $(cat explore.keys)"
  return 1
}
# NAME: until the window's plane is the one talwern-replay draws from the
# recording so far (the sweep that the last keys began has ended), for at
# most 60 seconds.
until_replayed() {
  local name=$1 shown
  for _ in $(seq 1 60); do
    cp explore.keys "$name.keys"
    if "$replay" --keys "$name.keys" --screen "$name.png" > "$name.out" 2> "$name.err"; then
      shown=$(save_plane)
      python3 "$pictures" same "$shown" "$name.png" > "$name.same" 2>&1 && return 0
    fi
    sleep 1
  done
  fail "$name: the window never showed the plane of the replay of its recording: $(cat "$name.same" "$name.err")"
  return 1
}

start_window "$talwern --record explore.keys 2> explore.err" || give_up "no window titled TALWERN appeared"
xdotool windowmove "$window" 0 0
xdotool windowsize "$window" 960 720

# --- the reading under the pointer ----------------------------------------------
# The start view, c -2 ... 0.25 and x -4 ... 4, has 200 columns and 27.75
# rows to the unit; a pixel holds the values within half a pixel of its
# middle.
xdotool mousemove --window "$window" $(at 151 1)
until_title "TALWERN - c = -1.495, x = 3.96" "one pixel in from the top left corner"
xdotool mousemove --window "$window" $(at 450 111)
until_title "TALWERN - c = 0, x = 0" "the pixels of 0"
xdotool mousemove --window "$window" $(at 500 222)
until_title "TALWERN - c = 0.25, x = -4" "the bottom right corner"
xdotool mousemove --window "$window" $(at 20 300)
until_title "TALWERN" "off the plot"

# The pointer's shape: SHAPE WHAT: until it is SHAPE (or, with !SHAPE,
# until it is not), for at most 10 seconds.
until_shape() {
  local want=$1 shape
  for _ in $(seq 1 100); do
    shape=$("$cursor_shape")
    if [ "${want#!}" != "$want" ]; then [ "$shape" != "${want#!}" ] && return 0; else [ "$shape" = "$want" ] && return 0; fi
    sleep 0.1
  done
  fail "$2: the pointer's shape stayed $shape"
  return 1
}
if [ "$cursor_shape" != - ]; then
  arrow=$("$cursor_shape")
  xdotool mousemove --window "$window" $(at 300 50)
  until_title "TALWERN - c = -0.75, x = 2.2" "the reading at 300, 50"
  until_shape "!$arrow" "over the plot"
  crosshair=$("$cursor_shape")
  xdotool mousemove --window "$window" $(at 20 300)
  until_shape "$arrow" "off the plot"
  xdotool mousemove --window "$window" $(at 480 200)
  until_shape "$crosshair" "elsewhere over the plot"
  xdotool mousemove --window "$window" $(at 20 300)
  until_title "TALWERN" "off the plot"
fi

# A view with 900 columns and 100 rows to the unit.
for line in xlow -1.5 xhigh -1 ylow -1.11 yhigh 1.11; do type_line "$line"; done
xdotool mousemove --window "$window" $(at 140 61)
until_title "TALWERN - c = -1.4, x = 0.5" "the view typed" || give_up "the view was never typed"
# The reading comes from the view typed, the picture from the redraw that
# follows it: the picture before the drag is taken once the window shows it.
until_replayed typed || exit 1

# --- a middle-button drag --------------------------------------------------------
import -window "$window" -depth 8 ppm:before.ppm
xdotool mousemove --window "$window" $(at 200 100) mousedown 2
xdotool mousemove --window "$window" $(at 250 120)
xdotool mousemove --window "$window" $(at 290 150)
# The reading follows the pointer in the view as it is, and nothing is
# typed yet: 90 columns and 50 rows on, c -1.4 + 0.1 and x 0.5 - 0.5.
xdotool mousemove --window "$window" $(at 230 111)
until_title "TALWERN - c = -1.3, x = 0" "during the drag"
xdotool mousemove --window "$window" $(at 290 150)
for _ in $(seq 1 50); do
  import -window "$window" -depth 8 ppm:during.ppm
  python3 "$pictures" outline before.ppm during.ppm > outline.txt 2>&1 && break
  sleep 0.1
done
python3 "$pictures" outline before.ppm during.ppm > /dev/null || fail "no box over the picture while dragging: $(cat outline.txt)"
grep -q 'xlow' <(tail -c 40 explore.keys) && fail "keys were typed before the drag was let go: $(cat explore.keys)"
xdotool mouseup 2
# Dragged 90 columns right and 50 rows down: c 0.1 lower and x 0.5 higher,
# so the pixel read before now reads c -1.5 and x 1.
xdotool mousemove --window "$window" $(at 140 61)
until_title "TALWERN - c = -1.5, x = 1" "after the middle-button drag"
until_swept 1 && until_replayed middle
# The plot's corners read what lay 90 columns left and 50 rows up of them.
xdotool mousemove --window "$window" $(at 50 0)
until_title "TALWERN - c = -1.6, x = 1.61" "the top left corner after the middle-button drag"
xdotool mousemove --window "$window" $(at 500 222)
until_title "TALWERN - c = -1.1, x = -0.61" "the bottom right corner after the middle-button drag"

# --- Shift with a left drag ------------------------------------------------------
# 45 columns left and 20 rows up: c 0.05 higher and x 0.2 lower.
xdotool mousemove --window "$window" $(at 300 100) keydown shift mousedown 1
xdotool mousemove --window "$window" $(at 280 90)
xdotool mousemove --window "$window" $(at 255 80) mouseup 1 keyup shift
xdotool mousemove --window "$window" $(at 140 61)
until_title "TALWERN - c = -1.45, x = 0.8" "after Shift with a left drag"
until_swept 2 && until_replayed shifted
xdotool mousemove --window "$window" $(at 50 0)
until_title "TALWERN - c = -1.55, x = 1.41" "the top left corner after Shift with a left drag"
xdotool mousemove --window "$window" $(at 500 222)
until_title "TALWERN - c = -1.05, x = -0.81" "the bottom right corner after Shift with a left drag"

xdotool mousemove --window "$window" $(at 20 300)
until_title "TALWERN" "off the plot again"
kill -TERM "$(xdotool getwindowpid "$window")"
expect_end "SIGTERM"
# The whole recording replays to the last plane shown.
cp explore.keys whole.keys
"$replay" --keys whole.keys --screen whole.png > whole.out 2> whole.err || fail "the whole recording: $(cat whole.err)"
python3 "$pictures" same "$(ls -t talwern-*-plane.png | head -n 1)" whole.png > /dev/null ||
  fail "the whole recording does not replay to the window's last plane"
end_test "the title read c and x under the pointer, and both drags moved the view by whole pixels and replayed alike"
