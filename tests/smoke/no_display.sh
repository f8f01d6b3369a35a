#!/usr/bin/env bash
# The program where no display can be opened: it says so in one line on
# standard error and runs anyway, without the graphics mode, so its first
# redraw faults; the report goes to standard output, and it exits with 0.
#
#   no_display.sh TALWERN WORK_DIR
set -uo pipefail
talwern=$1
source "$(dirname "$0")/lib.sh"
begin_test "no display" "$2"

# Without a runtime folder either: no video driver is tried where no
# display is configured, so none complains of it.
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR \
  timeout 60 "$talwern" < /dev/null > out.txt 2> err.txt
status=$?
[ "$status" -eq 0 ] || fail "exit status $status, not 0"
sed -E 's/[0-9A-F]{4}:[0-9A-F]{4}/XXXX:XXXX/' out.txt > seen.txt
printf '\r\nIllegal function call in module TALWERN  at address XXXX:XXXX\r\n' > wanted.txt
cmp -s seen.txt wanted.txt || fail "standard output differs: $(od -c out.txt | head -n 8)"
[ "$(wc -l < err.txt)" -eq 1 ] || fail "standard error holds $(wc -l < err.txt) lines, not 1: $(cat err.txt)"
grep -Eq '^talwern: no display could be opened \(.+\); the graphics mode is not available$' err.txt ||
  fail "standard error: $(cat err.txt)"

end_test "$(cat err.txt)"
