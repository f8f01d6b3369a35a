#!/usr/bin/env bash
# The window's settings between runs, run under xvfb-run: the palette
# turned with Scroll Lock and the size the window was given are there
# again in the next run, which also has its icon; a settings file with a
# line that is no setting is ignored, with one line on standard error. The
# test's own XDG_CONFIG_HOME holds the file.
#
#   remembered.sh TALWERN PICTURES_PY WORK_DIR
set -uo pipefail
talwern=$1 pictures=$2
source "$(dirname "$0")/lib.sh"
begin_test remembered "$3"
settings=$XDG_CONFIG_HOME/talwern/settings

# Ends the program with SIGTERM, which it ends through its own tail.
end_window() {
  kill -TERM "$(xdotool getwindowpid "$window")"
  expect_end "$1"
}
size() { xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p'; }

start_window "$talwern 2> first.err" first.terminal || give_up "no window the first time"
xdotool windowsize "$window" 800 600
xdotool key Scroll_Lock
wait_for 10 "the title saying the palette changed" title_is "TALWERN - palette: green"
end_window first
grep -qx 'palette = green' "$settings" || fail "the palette is not remembered: $(cat "$settings")"
grep -qx 'window = 800x600' "$settings" || fail "the size is not remembered: $(cat "$settings")"
grep -qx 'fullscreen = no' "$settings" || fail "fullscreen is not remembered: $(cat "$settings")"

start_window "$talwern 2> second.err" second.terminal || give_up "no window the second time"
[ "$(size)" = 800x600 ] || fail "the window opened at $(size), not the 800x600 it had"
import -window "$window" -depth 8 ppm:second.ppm && python3 "$pictures" tint second.ppm 33ff33 ||
  fail "the window does not open in the green it was left in"
xprop -id "$window" _NET_WM_ICON | grep -qF 'Icon (32 x 32)' || fail "the window has no icon of 32 x 32"
end_window second
[ -s second.err ] && fail "standard error of a run with good settings: $(cat second.err)"

printf 'palette = green\nloudness = 11\n' > "$settings"
start_window "$talwern 2> bad.err" bad.terminal || give_up "no window with bad settings"
import -window "$window" -depth 8 ppm:bad.ppm && python3 "$pictures" tint bad.ppm ffb000 ||
  fail "a bad settings file was not ignored whole"
end_window bad
[ "$(cat bad.err)" = "talwern: settings $settings ignored: line 2: no setting named loudness" ] ||
  fail "standard error with bad settings: $(cat bad.err)"

end_test "the palette and the size came back, the icon is there, and a bad file was ignored in one line"
