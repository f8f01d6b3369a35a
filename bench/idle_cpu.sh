#!/usr/bin/env bash
# What the window costs while the program only waits: the CPU time of the
# talwern process, and of the X server that shows its frames, over 5
# seconds each at the prompt, on the help page and at the key prompt of
# the stop report, as a share of one core. Runs itself under xvfb-run
# when no display is set; the program's standard streams are a
# pseudo-terminal, as at a real console.
#
#   bench/idle_cpu.sh [TALWERN]      (default: build-bench/bin/talwern, else build/bin/talwern)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

talwern=${1:-}
if [ -z "$talwern" ]; then
  talwern=build-bench/bin/talwern
  [ -x "$talwern" ] || talwern=build/bin/talwern
fi
[ -x "$talwern" ] || { echo "idle_cpu: no talwern program at $talwern" >&2; exit 1; }
seconds=5
ticks_per_second=$(getconf CLK_TCK)

work=$(mktemp -d)
# (The terminal has mostly ended by the time this runs: that kill fails.)
trap 'kill "$terminal" 2> /dev/null || true; rm -rf "$work"' EXIT
SDL_AUDIODRIVER=dummy script -qfec "$talwern" /dev/null < /dev/null > "$work/terminal.txt" 2>&1 &
terminal=$!

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^TALWERN$' | head -n 1)
[ -n "$window" ] || { echo "idle_cpu: no window appeared" >&2; exit 1; }
pid=$(xdotool getwindowpid "$window")
# The X server is xvfb-run's own, beside this script; on a display of
# someone else's it is not measured (another Xvfb on the machine may be
# anyone's, and end at any moment).
server=$(pgrep -x Xvfb -P "$PPID" || true)
xdotool windowfocus "$window"
sleep 1

# User and system time of a process and all its threads, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

share() {
  local before after
  before=$(cpu_ticks "$1")
  sleep "$seconds"
  after=$(cpu_ticks "$1")
  awk -v t=$((after - before)) -v hz="$ticks_per_second" -v s="$seconds" \
    'BEGIN { printf "%5.1f%%", 100 * t / hz / s }'
}

measure() {
  local name=$1 program server_share=
  if [ -n "$server" ]; then
    # Both at once, so the two figures cover the same five seconds.
    share "$server" > "$work/server" &
    program=$(share "$pid")
    wait $!
    server_share=$(cat "$work/server")
  else
    program=$(share "$pid")
  fi
  printf '| %-40s | %7s | %9s |\n' "$name" "$program" "${server_share:-n/a}"
}

printf '| %-40s | %7s | %9s |\n' "waiting at (5 s each, share of one core)" talwern "X server"
printf '|%s|%s|%s|\n' "------------------------------------------" "---------" "-----------"
measure "the prompt"
xdotool type --delay 40 help
xdotool key Return
sleep 1
measure "the help page (its cursor blinks)"
xdotool key space
sleep 1
xdotool type --delay 40 stop
xdotool key Return
sleep 1
measure "the key prompt after stop"
xdotool key space
wait "$terminal" || true
