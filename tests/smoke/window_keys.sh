#!/usr/bin/env bash
# The window's own keys, run under xvfb-run with a window manager (jwm),
# which fullscreen needs: Alt-Enter fills the screen and gives the window
# back, and --fullscreen starts filling it; Print Screen saves the screen as shown and its plane, and says so;
# Scroll Lock turns the amber phosphor green, white and then the afterglow,
# as a screenshot of the window and the next Print Screen show: the
# afterglow's screenshot, like every other, is its colour and black alone;
# Shift+Print Screen saves the movie. The session is
# recorded, and the recording holds only the keys typed for the program:
# none of the window's own reached it, and Alt+130 on the keypad gave é.
#
#   window_keys.sh TALWERN PICTURES_PY WORK_DIR
set -uo pipefail
talwern=$1 pictures=$2
source "$(dirname "$0")/lib.sh"
begin_test "window keys" "$3"

jwm > jwm.log 2>&1 &
manager=$!
trap 'kill "$terminal" "$manager" 2> /dev/null' EXIT
start_window "$talwern --record session.keys 2> stderr.txt" || give_up "no window titled TALWERN appeared"
# Under the window manager the window is the active one only once activated.
xdotool windowactivate --sync "$window" 2> /dev/null

size() { xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p'; }
size_is() { [ "$(size)" = "$1" ]; }
screen=$(xdotool getdisplaygeometry | tr ' ' x)
before=$(size)
xdotool key alt+Return
wait_for 10 "the window to fill the screen, $screen" size_is "$screen"
xdotool key alt+Return
wait_for 10 "the window back at $before from fullscreen" size_is "$before"
xdotool windowmove --sync "$window" 0 0

type_line go
wait_for 60 "the sweep to end at the prompt" recording_ends session.keys 'go\n{idle}'

# Each Print Screen's files are the two newest, once its line is written;
# a second apart, the two screenshots have names of their own seconds.
shot() {
  local colour=$1 count
  count=$(ls talwern-*.png 2> /dev/null | wc -l)
  sleep 1
  xdotool key Print
  for _ in $(seq 1 100); do
    [ "$(grep -c 'screenshot saved' stderr.txt)" -gt "$((count / 2))" ] && break
    sleep 0.1
  done
  [ "$(ls talwern-*.png 2> /dev/null | wc -l)" -eq $((count + 2)) ] || { fail "Print Screen saved no two files"; return; }
  local plane shown
  plane=$(ls -t talwern-*-plane.png | head -n 1)
  shown=${plane%-plane.png}.png
  grep -qF "talwern: screenshot saved: ./$shown (as shown) and ./$plane (the plane)" stderr.txt ||
    fail "Print Screen said: $(tail -n 1 stderr.txt)"
  python3 "$pictures" shots "$shown" "$plane" "$colour" || fail "the files of the #$colour screenshot"
}
shown_in() {
  import -window "$window" -depth 8 "ppm:window-$1.ppm" && python3 "$pictures" tint "window-$1.ppm" "$1" > /dev/null 2>&1
}
window_tint() { wait_for 10 "the window shown in #$1" shown_in "$1"; }

window_tint ffb000
shot ffb000
xdotool key Scroll_Lock
window_tint 33ff33
shot 33ff33
xdotool key Scroll_Lock
window_tint ffffff
xdotool key Scroll_Lock
window_tint 99ff33
shot 99ff33

# Shift+Print Screen saves the session's movie beside the screenshots: the
# one sweep so far is its one frame, an animated PNG.
xdotool key shift+Print
for _ in $(seq 1 100); do grep -q 'movie saved' stderr.txt && break; sleep 0.1; done
movie=$(ls talwern-*-movie.png 2> /dev/null | head -n 1)
grep -qF "talwern: movie saved: ./$movie (1 frame)" stderr.txt || fail "Shift+Print Screen said: $(tail -n 1 stderr.txt)"
[ -n "$movie" ] && head -c 41 "$movie" | tail -c 4 | grep -q acTL || fail "the movie is no animated PNG: $movie"

# Alt held with 1, 3, 0 on the keypad (the keys of End, PgDn and Ins while
# NumLock is off) types é, code 130, which Backspace takes away again.
xdotool keydown Alt_L key KP_End KP_Next KP_Insert keyup Alt_L
xdotool key BackSpace
type_line stop
wait_for 30 "the key prompt after stop" recording_ends session.keys 'stop\n{wait}'
xdotool key space
expect_end "after the key prompt" 10

# The program took "go", Enter, the Alt code's character, Backspace, "stop",
# Enter and the key prompt's space, with pauses between them, and nothing else.
typed=$(sed -E 's/\{idle\}|\{wait\}|\{polls [0-9]+\}//g' session.keys)
[ "$typed" = "$(printf 'go\n{Code 130}{Backspace}stop\n ')" ] || fail "the program received: $(cat session.keys)"
# Beside the screenshots, the one line that says how to replay the
# recording: the session ran at a terminal, so with --console.
hint='talwern: the session is recorded in session.keys; replay it with: talwern-replay --keys session.keys --console'
[ "$(grep -v 'screenshot saved\|movie saved' stderr.txt)" = "$hint" ] || fail "standard error: $(cat stderr.txt)"

# --fullscreen starts there. Standard input is a pipe that stays open, so
# the program waits at its prompt until the pipe's writer goes.
mkfifo hold
sleep 10 > hold &
holder=$!
"$talwern" --fullscreen < hold > fullscreen.out 2> fullscreen.err &
started=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^TALWERN( - |$)' | head -n 1)
if [ -n "$window" ]; then
  wait_for 10 "--fullscreen: the window to fill the screen, $screen" size_is "$screen"
else
  fail "--fullscreen: no window"
fi
kill "$started" "$holder" 2> /dev/null
wait "$started" 2> /dev/null

end_test "fullscreen and back, --fullscreen, three screenshots, four palettes, a movie, Alt+130, none of the window's keys to the program"
