#!/usr/bin/env bash
# Runs each key script here through two builds of talwern-replay, the
# native one and a cross-built one (through its emulator), and compares
# every output byte for byte: picture, text cells, log, standard output and
# exit status. The scripts sweep far more orbits than the journeys do, and
# where rounding decides most (a chaotic band, the accumulation point of the
# period doublings, windows near the ends of the double range).
#
#   compare_with_native.sh NATIVE_REPLAY CROSS_REPLAY WORK_DIR [EMULATOR...]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
native=$1 cross=$2 work=$3
shift 3
rm -rf "$work" && mkdir -p "$work" || exit 1
failures=0 runs=0

run() {
  local out=$1
  shift
  mkdir -p "$out"
  "$@" --screen "$out/screen.pbm" --text "$out/text.txt" --log "$out/log.txt" > "$out/stdout" 2> "$out/stderr"
  echo $? > "$out/status"
}

for keys in "$here"/*.keys; do
  name=$(basename "$keys" .keys)
  for console in "" --console; do
    out="$work/$name${console:+-console}"
    run "$out/native" "$native" --keys "$keys" $console
    run "$out/cross" "$@" "$cross" --keys "$keys" $console
    runs=$((runs + 1))
    for file in screen.pbm text.txt log.txt stdout status; do
      if ! cmp -s "$out/native/$file" "$out/cross/$file"; then
        echo "compare_with_native: $name${console:+ $console}: $file differs (see $out)" >&2
        failures=$((failures + 1))
      fi
    done
  done
done

[ "$failures" -eq 0 ] || exit 1
echo "compare_with_native: $runs runs, every output the same bytes in both builds"
