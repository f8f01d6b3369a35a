#!/usr/bin/env bash
# The window's command line, with no display needed: --help and --version
# on standard output with status 0; an unknown option, a bad value, an
# option given twice and an argument one line and the short usage on
# standard error with status 2; a
# recording that cannot be written one line and status 2, before any
# window opens.
#
#   options.sh TALWERN WORK_DIR
set -uo pipefail
talwern=$1
source "$(dirname "$0")/lib.sh"
begin_test options "$2"

run() { env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$talwern" "$@" < /dev/null > out.txt 2> err.txt; }

run --help
status=$?
[ "$status" -eq 0 ] || fail "--help: status $status"
head -n 1 out.txt | grep -q '^usage: talwern ' || fail "--help: $(head -n 1 out.txt)"
for word in --fullscreen --scale --palette --record --play Alt-Enter 'Scroll Lock' 'Print Screen' Ctrl-0 \
  'drag a box' wheel 'right button' 'xl xlo xlow xmin' 'help ?' 'talwern(6)'; do
  grep -q -- "$word" out.txt || fail "--help does not mention $word"
done
[ -s err.txt ] && fail "--help wrote on standard error: $(cat err.txt)"

run --version
status=$?
[ "$status" -eq 0 ] || fail "--version: status $status"
grep -Eqx 'talwern [0-9]+\.[0-9]+(\.[0-9]+)?' out.txt && [ "$(wc -l < out.txt)" -eq 1 ] ||
  fail "--version: $(cat out.txt)"
[ -s err.txt ] && fail "--version wrote on standard error: $(cat err.txt)"

# Each mistake: its line, then the short usage (the three lines of the
# synopsis, without the help's description), and nothing on standard output.
check_mistake() {
  local wanted=$1
  shift
  run "$@"
  local status=$?
  [ "$status" -eq 2 ] || fail "$*: status $status, not 2"
  [ "$(head -n 1 err.txt)" = "$wanted" ] || fail "$*: first line '$(head -n 1 err.txt)', not '$wanted'"
  sed -n 2p err.txt | grep -q '^usage: talwern ' || fail "$*: no usage after the line"
  [ "$(wc -l < err.txt)" -eq 5 ] || fail "$*: $(wc -l < err.txt) lines on standard error, not the line and the four of the short usage"
  [ -s out.txt ] && fail "$*: wrote on standard output: $(cat out.txt)"
}
check_mistake "talwern: unknown option '--bogus'" --bogus
check_mistake "talwern: unknown scaling 'huge': integer or sharp" --scale huge
check_mistake "talwern: unknown palette 'blue': amber, green, white or afterglow" --palette=blue
check_mistake "talwern: unexpected argument 'keys.txt'" keys.txt
check_mistake "talwern: --palette given twice" --palette green --palette=white
check_mistake "talwern: --help given twice" --help --help

run --record no-such-folder/session.keys
status=$?
[ "$status" -eq 2 ] || fail "--record into no folder: status $status, not 2"
[ "$(cat err.txt)" = "talwern: cannot write no-such-folder/session.keys: No such file or directory" ] ||
  fail "--record into no folder: $(cat err.txt)"

run --record .
status=$?
[ "$status" -eq 2 ] || fail "--record into a folder: status $status, not 2"
[ "$(cat err.txt)" = "talwern: cannot write .: Is a directory" ] || fail "--record into a folder: $(cat err.txt)"

end_test "--help, --version, six mistakes and two unwritable recordings as they should be"
