#!/usr/bin/env bash
# Builds the three plug-ins into dist/ with the veldmoor tool for each target, shows what a host
# learns from each plug-in, and renders a demo song through the native one into demo.wav.
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$root/scripts/setup.sh"

demo_song=(--seed 3C7A91D6 --genre Synthwave)

for target in "${targets[@]}"; do
  configure "$root/build/$target" "$target"
  cmake --build "$root/build/$target" -j "$jobs"
done

demo_code=$("$root/build/x86_64/tools/veldmoor" song "${demo_song[@]}" | awk '$1 == "Code" { print $2 }')
for target in "${targets[@]}"; do
  emulator_for "$target"
  echo "== $target: dist/veldmoor-$target.so ($(stat -c %s "$root/dist/veldmoor-$target.so") bytes)"
  "${emulator[@]}" "$root/build/$target/tools/veldmoor-info" "$root/dist/veldmoor-$target.so"
  # The same code gives the same song on every target: the digests agree.
  digest=$("${emulator[@]}" "$root/build/$target/tools/veldmoor" song --code "$demo_code" --dump | sha256sum)
  echo "song $demo_code: dump sha256 ${digest:0:16}"
  echo "== $target: dist/lv2/$target/veldmoor.lv2 ($(stat -c %s "$root/dist/lv2/$target/veldmoor.lv2/veldmoor.so") bytes)"
done

echo "== demo: veldmoor render ${demo_song[*]} demo.wav"
"$root/build/x86_64/tools/veldmoor" render "${demo_song[@]}" \
  --plugin "$root/dist/veldmoor-x86_64.so" "$root/demo.wav"
echo "demo song written to $root/demo.wav"
