#!/usr/bin/env bash
# Pointing in the window, run under xvfb-run:
#   - a box dragged with the left button is drawn over the picture (and in
#     no screenshot of the plane), then becomes the bounds on the screen and
#     a sweep; the recording of it, replayed by talwern-replay, draws the
#     window's last plane pixel for pixel, and so does --play of it;
#   - started on the null device, as from a desktop's menu, the window
#     takes its keys from the window and stays open;
#   - --play types a script, its pauses honoured, and then the keyboard
#     is the user's;
#   - a session that ends by a fault says why in the title, and the key
#     that leaves its end's screen starts the next one with the view kept,
#     typed in by the window (its own recording); Ctrl-0 there instead
#     makes the next one start afresh.
# Each plane is compared with the replay's but for the line editor's
# cursor mark (see pictures.py same).
#
#   pointing.sh TALWERN REPLAY PICTURES_PY WORK_DIR
set -uo pipefail
talwern=$1 replay=$2 pictures=$3 work=$4
source "$(dirname "$0")/lib.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
export SDL_AUDIODRIVER=dummy
failures=0
fail() {
  echo "pointing: $*" >&2
  failures=$((failures + 1))
}

window=
# Waits for the window of a program just started, and gives it a size in
# which the picture fills it: 960 x 720 is 4:3.
find_window() {
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^TALWERN( - |$)' | head -n 1)
  [ -n "$window" ] || { echo "pointing: no window titled TALWERN appeared ($1)" >&2; exit 1; }
  xdotool windowfocus --sync "$window"
  xdotool windowmove --sync "$window" 0 0
  xdotool windowsize --sync "$window" 960 720
  # Off the plot, where the title reads no c and x.
  xdotool mousemove --window "$window" $(at 20 300)
}
# The window's point at the middle of the plane's pixel X, Y.
at() { echo $((($1 * 2 + 1) * 960 / 1440)) $((($2 * 2 + 1) * 720 / 696)); }
# Ends the program with SIGTERM and waits for it.
end() {
  kill -TERM "$(xdotool getwindowpid "$window")"
  for _ in $(seq 1 100); do
    kill -0 "$1" 2> /dev/null || break
    sleep 0.1
  done
  kill -0 "$1" 2> /dev/null && fail "$2: the program did not end at SIGTERM"
  wait "$1"
}
# The replay of SCRIPT's plane against the window's PLANE.
alike() {
  local script=$1 shown=$2 name=$3
  timeout 300 "$replay" --keys "$script" --screen "$name.png" --text "$name.txt" > "$name.out" 2> "$name.err" ||
    fail "$name: talwern-replay: $(cat "$name.err")"
  python3 "$pictures" same "$shown" "$name.png" || fail "$name: the replay's plane is not the window's"
}

# --- a box dragged ---------------------------------------------------------
script -qfec "$talwern --record zoom.keys 2> zoom.err" /dev/null < /dev/null > zoom.terminal 2>&1 &
terminal=$!
find_window drag
before_drag=$(save_plane)
start_shown() { import -window "$window" -depth 8 ppm:before.ppm && python3 "$pictures" tint before.ppm ffb000 > /dev/null 2>&1; }
wait_for 10 "the window to show the start screen" start_shown
xdotool mousemove --window "$window" $(at 100 30) mousedown 1
sleep 0.2
xdotool mousemove --window "$window" $(at 130 60)
sleep 0.2
xdotool mousemove --window "$window" $(at 160 90)
box_shown() {
  import -window "$window" -depth 8 ppm:during.ppm && python3 "$pictures" outline before.ppm during.ppm > /dev/null 2>&1
}
wait_for 10 "the box over the picture while dragging" box_shown
during_drag=$(save_plane)
xdotool mouseup 1
cmp -s "$before_drag" "$during_drag" || fail "the box got into the plane of a screenshot"
wait_for 60 "the new view's sweep to end at the prompt" recording_ends zoom.keys 'go\n{idle}'
zoomed=$(save_plane)
end "$terminal" drag
head -n 1 zoom.keys | grep -qx xlow || fail "the recording does not begin with the edit of xlow: $(head -c 200 zoom.keys)"
grep -qx go zoom.keys || fail "the recording holds no go: $(cat zoom.keys)"
alike zoom.keys "$zoomed" zoom
sed -n 21p zoom.txt | grep -q 'Xlow=-2.000000' && fail "the replay's status line still shows xlow -2: $(sed -n 21p zoom.txt)"
grep -q 'tone 70' <("$replay" --keys zoom.keys --log /dev/stdout 2> /dev/null) ||
  fail "the replay of the recording ran no sweep to its end"

# --- the recording played in the window --------------------------------------
script -qfec "$talwern --play zoom.keys --record played.keys 2> played.err" /dev/null < /dev/null > played.terminal 2>&1 &
terminal=$!
find_window play
wait_for 60 "the played sweep to end at the prompt" recording_ends played.keys 'go\n{idle}'
played=$(save_plane)
end "$terminal" "--play of the recording"
python3 "$pictures" same "$played" zoom.png || fail "--play of the recording does not draw the same plane"

# --- the null device as standard input --------------------------------------
"$talwern" < /dev/null > null.out 2> null.err &
started=$!
find_window "standard input /dev/null"
for line in xhigh -1.5 go; do
  xdotool type --delay 40 -- "$line"
  xdotool key Return
done
printf 'xhigh\n-1.5\n{idle}go\n{idle}' > null.keys
timeout 300 "$replay" --keys null.keys --screen null.png --text null.txt > null.replay.out 2> null.replay.err ||
  fail "null: talwern-replay: $(cat null.replay.err)"
until_plane_is "$pictures" null.png
# The window took keys and swept long after standard input had ended.
kill -0 "$started" 2> /dev/null || fail "started on /dev/null, the program ended: $(cat null.out null.err)"
end "$started" "standard input /dev/null"
[ -s null.err ] && grep -v 'screenshot saved' null.err && fail "started on /dev/null, standard error: $(cat null.err)"

# --- a script played, then the user's keys ------------------------------------
printf 'xhigh\n-1.6\n{idle}npts\n300\n{idle}go\n{idle}' > play.keys
script -qfec "$talwern --play play.keys --record play-record.keys 2> play.err" /dev/null < /dev/null > play.terminal 2>&1 &
terminal=$!
find_window "--play"
wait_for 60 "the played sweep to end at the prompt" recording_ends play-record.keys 'go\n{idle}'
first=$(save_plane)
alike play.keys "$first" play
for line in xlow -1.9; do
  xdotool type --delay 40 -- "$line"
  xdotool key Return
done
{ cat play.keys; printf 'xlow\n-1.9\n{idle}'; } > after.keys
timeout 300 "$replay" --keys after.keys --screen after.png --text after.txt > after.out 2> after.err ||
  fail "after: talwern-replay: $(cat after.err)"
until_plane_is "$pictures" after.png
end "$terminal" "--play"

# --- what the window says, in its title for two seconds ----------------------
script -qfec "$talwern 2> said.err" /dev/null < /dev/null > said.terminal 2>&1 &
terminal=$!
find_window said
xdotool key Scroll_Lock
wait_for 5 "the title to say the palette after Scroll Lock" title_is "TALWERN - palette: green"
wait_for 10 "the title to be TALWERN again, after its two seconds" title_is "TALWERN"
shot=$(save_plane)
title_has() { xdotool getwindowname "$window" | grep -qF "$1"; }
wait_for 5 "the title to say where Print Screen saved" title_has \
  "TALWERN - screenshot saved: ./${shot%-plane.png}.png (as shown)"
end "$terminal" said

# --- a fault, and the session after it -------------------------------------
script -qfec "$talwern --record restart.keys 2> restart.err" /dev/null < /dev/null > restart.terminal 2>&1 &
terminal=$!
find_window restart
xdotool mousemove --window "$window" $(at 100 30) mousedown 1 mousemove --window "$window" $(at 160 90) mouseup 1
wait_for 60 "the zoom's sweep to end at the prompt" recording_ends restart.keys 'go\n{idle}'
for line in npts 0.4; do
  xdotool type --delay 40 -- "$line"
  xdotool key Return
done
wait_for 30 "the key prompt of the fault" recording_ends restart.keys '{wait}'
wait_for 5 "the title to say why the session ended" title_is \
  'TALWERN - Division by zero: npts "0.4" rounds to 0; the view is kept for the next session'
xdotool key space
# The next session types the view back in: its bounds, the zoom's.
sed -n 1,8p restart.keys > restored.keys
restored() { [ -f restart-2.keys ] && cmp -s restart-2.keys restored.keys; }
wait_for 30 "the next session to type the view back in (restart-2.keys)" restored
kill -0 "$terminal" 2> /dev/null || fail "the program ended after the fault instead of starting again"
timeout 300 "$replay" --keys restored.keys --screen restart.png --text restart.txt > restart.out 2> restart.err ||
  fail "restart: talwern-replay: $(cat restart.err)"
until_plane_is "$pictures" restart.png
[ "$(sed -n 21p restart.txt | cut -c1-37)" = "$(sed -n 21p zoom.txt | cut -c1-37)" ] ||
  fail "the next session's bounds are not the zoomed ones: $(sed -n 21p restart.txt)"
# Ctrl-0 on the end's screen: the session after starts with the start values.
for line in npts 0.4; do
  xdotool type --delay 40 -- "$line"
  xdotool key Return
done
wait_for 30 "the key prompt of the second fault" recording_ends restart-2.keys '{wait}'
xdotool key ctrl+0
wait_for 30 "the session after Ctrl-0 (restart-3.keys)" test -f restart-3.keys
printf '' > fresh-start.keys
timeout 300 "$replay" --keys fresh-start.keys --screen fresh-start.png > fresh-start.out 2> fresh-start.err ||
  fail "fresh: talwern-replay: $(cat fresh-start.err)"
until_plane_is "$pictures" fresh-start.png
fresh=$plane
end "$terminal" restart
alike restart-3.keys "$fresh" fresh
sed -n 21p fresh.txt | grep -q 'Xlow=-2.000000,   Xhigh= 0.250000' || fail "Ctrl-0 kept the view: $(sed -n 21p fresh.txt)"

[ "$failures" -eq 0 ] || exit 1
echo "pointing: a dragged box zoomed and replayed alike, --play drew the same, /dev/null gave the window's keys," \
  "a fault's next session kept the view"
