#!/usr/bin/env bash
# The window's settings between runs, run under xvfb-run: the palette
# turned with Scroll Lock and the size the window was given are there
# again in the next run, which also has its icon; a line in the settings
# that is no setting is named in one line on standard error, the others
# used, and it is kept when the file is written again. The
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
sleep 1
end_window first
grep -qx 'palette = green' "$settings" || fail "the palette is not remembered: $(cat "$settings")"
grep -qx 'window = 800x600' "$settings" || fail "the size is not remembered: $(cat "$settings")"
grep -qx 'fullscreen = no' "$settings" || fail "fullscreen is not remembered: $(cat "$settings")"

start_window "$talwern 2> second.err" second.terminal || give_up "no window the second time"
sleep 0.5
[ "$(size)" = 800x600 ] || fail "the window opened at $(size), not the 800x600 it had"
import -window "$window" -depth 8 ppm:second.ppm && python3 "$pictures" tint second.ppm 33ff33 ||
  fail "the window does not open in the green it was left in"
xprop -id "$window" _NET_WM_ICON | grep -qF 'Icon (32 x 32)' || fail "the window has no icon of 32 x 32"
end_window second
[ -s second.err ] && fail "standard error of a run with good settings: $(cat second.err)"

printf 'palette = white\nloudness = 11\n' > "$settings"
start_window "$talwern 2> bad.err" bad.terminal || give_up "no window with a line that is no setting"
import -window "$window" -depth 8 ppm:bad.ppm && python3 "$pictures" tint bad.ppm ffffff ||
  fail "the setting beside a line that is no setting was not used"
end_window bad
[ "$(cat bad.err)" = "talwern: settings $settings line 2 not used: no setting named loudness" ] ||
  fail "standard error with a line that is no setting: $(cat bad.err)"
grep -qx 'loudness = 11' "$settings" || fail "the line that is no setting was not kept: $(cat "$settings")"

end_test "the palette and the size came back, the icon is there, and a line that is no setting was kept, named in one line"
