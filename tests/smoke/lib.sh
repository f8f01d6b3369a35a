# tests/smoke/lib.sh: what the window's smoke scripts share, sourced by each.
# A script begins with begin_test, counts its failures with fail (or stops
# at the first with give_up), starts the program at a terminal of its own
# with start_window, and ends with end_test.

# NAME WORK_DIR: the test's name for its lines, and its folder, made empty
# and made the current one. No sound device is needed unless the script
# names a driver of its own.
begin_test() {
  test_name=$1
  rm -rf "$2" && mkdir -p "$2" && cd "$2" || exit 1
  export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  failures=0
  terminal=
  trap 'if [ -n "$terminal" ]; then kill "$terminal" 2> /dev/null; fi' EXIT
}

fail() {
  echo "$test_name: $*" >&2
  failures=$((failures + 1))
}

# A failure after which the test cannot go on.
give_up() {
  fail "$@"
  exit 1
}

# COMMAND [TRANSCRIPT]: the shell command line of the program, run at a
# pseudo-terminal (script(1)) so that its window is the console; what it
# writes to the terminal goes to TRANSCRIPT (terminal.txt). Sets `terminal`
# (the terminal's process) and `window` (the window's id, focused); fails
# when no window appears.
start_window() {
  script -qfec "$1" /dev/null < /dev/null > "${2:-terminal.txt}" 2>&1 &
  terminal=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^TALWERN( - |$)' | head -n 1)
  [ -n "$window" ] || return 1
  xdotool windowfocus --sync "$window"
}

# TEXT: typed into the window, then Enter.
type_line() {
  xdotool type --delay 40 -- "$1"
  xdotool key Return
}

# WHAT [SECONDS]: the program at the terminal must end within SECONDS (20)
# with status 0 and take its window with it.
expect_end() {
  local what=$1 tenths=$((${2:-20} * 10))
  for _ in $(seq 1 "$tenths"); do
    kill -0 "$terminal" 2> /dev/null || break
    sleep 0.1
  done
  if kill -0 "$terminal" 2> /dev/null; then
    fail "$what: the program did not end"
    kill -KILL "$terminal"
    return 1
  fi
  wait "$terminal"
  local status=$?
  [ "$status" -eq 0 ] || fail "$what: exit status $status, not 0"
  if xdotool search --name '^TALWERN( - |$)' > /dev/null; then fail "$what: the window is still there"; fi
}

# SUMMARY: the test's last line where nothing failed.
end_test() {
  [ "$failures" -eq 0 ] || exit 1
  echo "$test_name: $1"
}

# SECONDS WHAT COMMAND [ARGUMENT...]: until COMMAND succeeds, looked at
# every tenth of a second; a failure that names WHAT when SECONDS pass
# first.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  for _ in $(seq 1 $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  fail "timed out after $seconds s waiting for $what"
  return 1
}

# FILE TEXT: the recording FILE (--record) ends with TEXT (printf's
# escapes). The recorder writes each key as the program takes it, and a
# pause as the program begins to wait after polls that found no key:
# "go\n{idle}" once a sweep is over and the program waits at its prompt,
# "{wait}" at the key prompt.
recording_ends() {
  local text tail
  # (Each text ends with an x, which $(...) would otherwise take its
  # trailing line feeds from.)
  text=$(printf "$2x")
  text=${text%x}
  [ -f "$1" ] || return 1
  tail=$(tail -c "${#text}" "$1"; echo x)
  [ "${tail%x}" = "$text" ]
}

# TEXT: the window's title is TEXT.
title_is() { [ "$(xdotool getwindowname "$window")" = "$1" ]; }

# COUNT: more planes saved by Print Screen than COUNT.
planes_past() { [ "$(ls talwern-*-plane.png 2> /dev/null | wc -l)" -gt "$1" ]; }

# Print Screen; the name of the plane it saved (the newest there after at
# most five seconds).
save_plane() {
  local count
  count=$(ls talwern-*-plane.png 2> /dev/null | wc -l)
  xdotool key Print
  for _ in $(seq 1 50); do
    planes_past "$count" && break
    sleep 0.1
  done
  ls -t talwern-*-plane.png | head -n 1
}

# PICTURES_PY EXPECTED [SECONDS]: Print Screen, a second apart (the files
# are named by the second), until the plane it saves is EXPECTED but for
# the line editor's cursor mark (pictures.py same), for SECONDS (20) at
# most; the plane's name is left in `plane`.
plane=
until_plane_is() {
  local pictures=$1 expected=$2 seconds=${3:-20} count
  for _ in $(seq 1 "$seconds"); do
    count=$(ls talwern-*-plane.png 2> /dev/null | wc -l)
    xdotool key Print
    wait_for 5 "the plane saved by Print Screen" planes_past "$count" || return 1
    plane=$(ls -t talwern-*-plane.png | head -n 1)
    python3 "$pictures" same "$plane" "$expected" > /dev/null 2>&1 && return 0
    sleep 1
  done
  fail "the window's plane never became $expected's; the last is $PWD/$plane"
  return 1
}
