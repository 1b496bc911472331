#!/usr/bin/env bash
# bench/instructions/count.sh [TARGET...]: the guest instructions one second of audio costs on
# each target (all three by default), counted exactly under qemu-user. For each song named in
# VELDMOOR_COUNT_SONGS (indexes into the benchmark set of bench/bench_songs.h; default the two
# busiest, a median and the lightest song of bench_render on x86_64), render_seconds plays it
# twice under the target's emulator with the counting plug-in (insn_count.c, built here for the
# build machine): for 1 and for 1 + VELDMOOR_COUNT_SECONDS seconds (default 4). The difference
# of the two counts over the seconds between them is what a second of audio costs; composing the
# song and starting the engine are in both runs and drop out. The release trees build/TARGET
# (scripts/build.sh's) get the program built if they need it.
set -euo pipefail
source "$(dirname "$0")/../../scripts/common.sh"

seconds=${VELDMOOR_COUNT_SECONDS:-4}
read -r -a songs <<<"${VELDMOOR_COUNT_SONGS:-14 9 26 45}"
[ $# -gt 0 ] && selected=("$@") || selected=("${targets[@]}")

work="$root/build/instructions"
mkdir -p "$work"
cc -O2 -shared -fPIC -fvisibility=hidden -Wall -Wextra -Werror \
  -o "$work/libinsn_count.so" "$root/bench/instructions/insn_count.c"

# count TARGET INDEX SECONDS: the guest instructions of one run
count() {
  local program="$root/build/$1/bench/instructions/render_seconds" out="$work/$1-$2-$3.count"
  emulator_for "$1"
  local runner=("${emulator[@]}")
  [ ${#runner[@]} -eq 0 ] && runner=(qemu-x86_64)
  "${runner[@]}" -plugin "$work/libinsn_count.so,out=$out" "$program" "$2" "$3" >/dev/null
  awk '{ print $2 }' "$out"
}

printf '%-8s %5s %s\n' target song "M instructions per second of audio"
for target in "${selected[@]}"; do
  tree="$root/build/$target"
  [ -f "$tree/build.ninja" ] || configure "$tree" "$target"
  cmake --build "$tree" -j "$jobs" --target render_seconds >/dev/null
  for song in "${songs[@]}"; do
    a=$(count "$target" "$song" 1)
    b=$(count "$target" "$song" $((1 + seconds)))
    awk -v t="$target" -v s="$song" -v a="$a" -v b="$b" -v d="$seconds" \
      'BEGIN { printf "%-8s %5d %.1f\n", t, s, (b - a) / d / 1e6 }'
  done
done
