#!/usr/bin/env bash
# The sessions after an end in the window, run under xvfb-run:
#   - after a fault at the prompt of a view it had swept, the next session
#     brings the view back without its points, says so in the title, and a
#     click on the plot sweeps it again: the plane is then the one
#     talwern-replay draws for the view swept;
#   - after a sweep whose orbit escaped, the title says that the last view
#     whose sweep ended well is kept, and the next session brings that one
#     back (and offers its sweep, which F5 takes up), not the one that
#     faulted;
#   - after the stop command, the title says that it ended the program
#     normally, and the key the prompt asks for ends it.
# Every wait is for what the next step needs (a title, a plane), within a
# time limit that names it.
#
#   restart.sh TALWERN REPLAY PICTURES_PY WORK_DIR
set -uo pipefail
talwern=$1 replay=$2 pictures=$3
source "$(dirname "$0")/lib.sh"
begin_test restart "$4"

# The window's point at the middle of the plane's pixel X, Y, in a window
# of 960 x 720, which the picture fills.
at() { echo $((($1 * 2 + 1) * 960 / 1440)) $((($2 * 2 + 1) * 720 / 696)); }

# TITLE WHAT: waits up to 30 s for the window's title to be TITLE.
title_is() {
  local title
  for _ in $(seq 1 300); do
    title=$(xdotool getwindowname "$window")
    [ "$title" = "$1" ] && return 0
    sleep 0.1
  done
  fail "$2: the title stayed at \"$title\", not \"$1\""
  return 1
}

# NAME KEYS [OPTION]: talwern-replay's plane for KEYS, in NAME.png; with
# --console, the end's screen at the key prompt.
replayed() {
  printf '%s' "$2" > "$1.keys"
  timeout 300 "$replay" ${3:-} --keys "$1.keys" --screen "$1.png" > "$1.out" 2> "$1.err" ||
    give_up "$1: talwern-replay: $(cat "$1.err")"
}

# A B: the two planes are alike pixel for pixel (where no cursor is shown).
identical() {
  python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import pictures
sys.exit(0 if pictures.read(sys.argv[2]) == pictures.read(sys.argv[3]) else 1)' "$(dirname "$pictures")" "$1" "$2"
}

# A B: the window's plane A shows the key prompt of an end, as the replay's
# B does: its last text row is B's row above the last. (The replay's input
# runs out at that prompt, and the line it ends scrolls its screen up by
# one row.)
key_prompt() {
  python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import pictures
a, b = pictures.read(sys.argv[2]), pictures.read(sys.argv[3])
row = lambda picture, r: picture[2][r * 14:(r + 1) * 14]
lit = any(p != (0, 0, 0) for line in row(b, 22) for p in line)
sys.exit(0 if a[:2] == b[:2] and lit and row(a, 23) == row(b, 22) else 1)' "$(dirname "$pictures")" "$1" "$2"
}

# EXPECTED WHAT: takes screenshots (Print Screen) until the plane is
# talwern-replay's EXPECTED (with END set, until it shows the key prompt
# of EXPECTED's end), for up to 60 s.
shows() {
  local shot
  for _ in $(seq 1 120); do
    shot=$(save_plane)
    if [ -n "${END:-}" ]; then
      key_prompt "$shot" "$EXPECTED" && return 0
    else
      python3 "$pictures" same "$shot" "$EXPECTED" > /dev/null 2> last_difference.txt && return 0
      identical "$shot" "$EXPECTED" && return 0
    fi
    sleep 0.4
  done
  fail "$1: the window never showed talwern-replay's plane ($(cat last_difference.txt))"
  return 1
}

view='xlow\n-1.9\n{idle}xhigh\n-1.6\n{idle}'
replayed swept "$(printf "${view}go\n{idle}")"
replayed restored "$(printf "$view")"
replayed divided "$(printf "${view}go\n{idle}npts\n0.4\n{wait}")" --console
replayed escaped "$(printf "${view}go\n{idle}xlow\n-2.1\n{idle}go\n{wait}")" --console
replayed stopped "$(printf "${view}go\n{idle}stop\n{wait}")" --console

start_window "$talwern 2> restart.err" || give_up "no window titled TALWERN appeared"
xdotool windowmove "$window" 0 0
xdotool windowsize "$window" 960 720
for line in xlow -1.9 xhigh -1.6 go; do type_line "$line"; done
EXPECTED=swept.png shows "the view swept"

# A fault at the prompt of the view swept.
type_line npts
type_line 0.4
title_is 'TALWERN - Division by zero: npts "0.4" rounds to 0; the view is kept for the next session' \
  "the fault at the prompt"
# The key prompt takes the key that starts the next session.
END=1 EXPECTED=divided.png shows "the end's screen of the fault"
xdotool key space
offer='TALWERN - The view is back without its points: a click or a tap on the plot sweeps it again'
title_is "$offer" "the next session"
EXPECTED=restored.png shows "the view brought back, without its points"
xdotool mousemove --window "$window" $(at 300 100) click 1
EXPECTED=swept.png shows "the view swept again by a click"

# An orbit escapes in the sweep of xlow -2.1.
type_line xlow
type_line -2.1
type_line go
title_is 'TALWERN - Overflow: an orbit escaped, as they do for c below -2 or above 0.25; the last view whose sweep ended well is kept for the next session' \
  "the escaped orbit"
END=1 EXPECTED=escaped.png shows "the end's screen of the escape"
xdotool key space
title_is "$offer" "the session after the escape"
EXPECTED=restored.png shows "the last view that swept well, brought back"
xdotool key F5
EXPECTED=swept.png shows "that view swept again by F5"

# The stop command.
type_line stop
title_is 'TALWERN - The stop command ended the program normally' "the stop command"
END=1 EXPECTED=stopped.png shows "the end's screen of the stop command"
xdotool key space
expect_end "the key after the stop"

end_test "a click and F5 swept the kept view again, an escape kept the last view that swept well, stop said so"
