#!/usr/bin/env bash
# Builds the three plug-ins into dist/ and shows what a host learns from each.
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$root/scripts/setup.sh"

for target in "${targets[@]}"; do
  configure "$root/build/$target" "$target"
  cmake --build "$root/build/$target" -j "$jobs"
done

for target in "${targets[@]}"; do
  emulator=()
  case $target in
    aarch64) emulator=(qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib) ;;
    armhf) emulator=(qemu-arm -L /usr/arm-linux-gnueabihf -E LD_LIBRARY_PATH=/usr/arm-linux-gnueabihf/lib) ;;
  esac
  echo "== $target: dist/veldmoor-$target.so ($(stat -c %s "$root/dist/veldmoor-$target.so") bytes)"
  "${emulator[@]}" "$root/build/$target/tools/veldmoor-info" "$root/dist/veldmoor-$target.so"
done
