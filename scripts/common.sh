# Shared by the build and test scripts: the three targets and how to configure each.
# shellcheck shell=bash
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
targets=(x86_64 aarch64 armhf)
jobs=${VELDMOOR_JOBS:-$(nproc)}

# configure DIR TARGET [cmake args...]
configure() {
  local dir=$1 target=$2; shift 2
  local toolchain=()
  if [ "$target" != x86_64 ]; then
    toolchain=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$target.cmake")
  fi
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${toolchain[@]}" "$@" >/dev/null
}
