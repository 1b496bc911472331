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

# emulator_for TARGET: sets the array `emulator` to the command prefix that runs the target's
# programs here (empty for x86_64). The sysroot's loader must load the sysroot's libc, not the
# multiarch one installed for libsndfile: with the two mixed, every thread start hangs.
emulator_for() {
  case $1 in
    aarch64) emulator=(qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib) ;;
    armhf) emulator=(qemu-arm -L /usr/arm-linux-gnueabihf -E LD_LIBRARY_PATH=/usr/arm-linux-gnueabihf/lib) ;;
    *) emulator=() ;;
  esac
}

# The libFuzzer target over the state chunk load: clang-14 with -fsanitize=fuzzer,address,undefined
# in build/fuzz. build_fuzzer sets `fuzzer` to the program.
build_fuzzer() {
  configure "$root/build/fuzz" x86_64 -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DVELDMOOR_SANITIZE=fuzzer -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$root/build/fuzz" -j "$jobs" --target fuzz_chunk_load
  fuzzer="$root/build/fuzz/tests/fuzz/fuzz_chunk_load"
}

# run_fuzzer [libFuzzer flags...]: fuzzes from the corpus in build/fuzz/corpus (seeded with the
# instrument's own chunks, and growing from run to run); a crashing input lands in
# build/fuzz/artifacts. Returns the fuzzer's status.
run_fuzzer() {
  local corpus="$root/build/fuzz/corpus" artifacts="$root/build/fuzz/artifacts"
  mkdir -p "$corpus" "$artifacts"
  VELDMOOR_FUZZ_SEEDS="$corpus" UBSAN_OPTIONS=print_stacktrace=1 \
    "$fuzzer" -artifact_prefix="$artifacts/" -print_final_stats=1 "$@" "$corpus"
}
