#!/usr/bin/env bash
# Makes the same posters with two builds of talwern-replay, the native one
# and another (the software type's, the browser's under node, ARM's under
# its emulator), and compares their files byte for byte: the counts, the
# shades, the palette and the packing must all come out the same. The
# views are where rounding decides most: the chaotic band, the period
# doublings' accumulation point, the start range with long orbits.
#
#   same_posters.sh NATIVE_REPLAY OTHER_REPLAY WORK_DIR [RUNNER...]
set -uo pipefail
native=$1 other=$2 work=$3
shift 3
rm -rf "$work" && mkdir -p "$work" || exit 1
failures=0 runs=0

posters=(
  "chaotic-band|xlow\n-1.8\nxhigh\n-1.7\nylow\n-0.1\nyhigh\n0.1\nfrom\n500\nto\n3000\n{idle}|320x240|log|green"
  "accumulation-point|xlow\n-1.401155\nxhigh\n-1.40115\nylow\n-0.001\nyhigh\n0.001\nfrom\n1000\nto\n4000\n{idle}|200x150|linear|amber"
  "start-range|to\n2000\n{idle}|400x300|log|white"
)
for poster in "${posters[@]}"; do
  IFS='|' read -r name keys size shade palette <<< "$poster"
  for build in native other; do
    runner=("$native")
    [ "$build" = other ] && runner=("$@" "$other")
    printf "$keys" | "${runner[@]}" --poster "$size" "$work/$name-$build.png" --shade "$shade" \
      --palette "$palette" > /dev/null 2> "$work/$name-$build.stderr"
    echo $? > "$work/$name-$build.status"
  done
  runs=$((runs + 1))
  for file in png status; do
    if ! cmp -s "$work/$name-native.$file" "$work/$name-other.$file"; then
      echo "same_posters: $name: the $file differs (see $work)" >&2
      failures=$((failures + 1))
    fi
  done
  if [ "$(cat "$work/$name-native.status")" != 0 ]; then
    echo "same_posters: $name: exit status $(cat "$work/$name-native.status")" >&2
    failures=$((failures + 1))
  fi
done

[ "$failures" -eq 0 ] || exit 1
echo "same_posters: $runs posters, the same bytes from both builds"
