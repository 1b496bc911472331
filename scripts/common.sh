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

# test_programs DIR [ctest selection...]: prints the test programs (build targets) that the
# selected ctest tests of the test tree DIR run, one a line, from each test's command in the
# tree's tests/CTestTestfile.cmake (its program under tests/, after the emulator in a cross
# build). Works before anything is built.
test_programs() {
  local dir=$1; shift
  local names
  names=$(cd "$dir" && ctest -N "$@" | sed -n 's/^ *Test *#[0-9]*: \(.*\)$/\1/p')
  [ -n "$names" ] || return 0
  awk -v names="$names" '
    BEGIN { n = split(names, list, "\n"); for (i = 1; i <= n; i++) wanted["add_test([=[" list[i] "]=]"] = 1 }
    $1 in wanted {
      n = split($0, words, "\"")
      for (i = 2; i <= n; i += 2) if (match(words[i], "/tests/[A-Za-z0-9_]+$")) { print substr(words[i], RSTART + 7); break }
    }' "$dir/tests/CTestTestfile.cmake" | sort -u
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

# The libFuzzer targets over the state chunk load and the LV2 state restore: clang-14 with
# -fsanitize=fuzzer,address,undefined in build/fuzz. build_fuzzer sets `fuzzer` and
# `lv2_fuzzer` to the programs.
build_fuzzer() {
  configure "$root/build/fuzz" x86_64 -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DVELDMOOR_SANITIZE=fuzzer -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$root/build/fuzz" -j "$jobs" --target fuzz_chunk_load fuzz_lv2_state_restore
  fuzzer="$root/build/fuzz/tests/fuzz/fuzz_chunk_load"
  lv2_fuzzer="$root/build/fuzz/tests/fuzz/fuzz_lv2_state_restore"
}

# run_fuzzer [libFuzzer flags...]: fuzzes from the corpus in build/fuzz/corpus (seeded with the
# instrument's own chunks, and growing from run to run); a crashing input lands in
# build/fuzz/artifacts. Returns the fuzzer's status. run_lv2_fuzzer does the same for the LV2
# state restore, in build/fuzz/corpus-lv2 and build/fuzz/artifacts-lv2.
run_fuzzer() {
  run_fuzz_program "$fuzzer" "$root/build/fuzz/corpus" "$root/build/fuzz/artifacts" "$@"
}

run_lv2_fuzzer() {
  run_fuzz_program "$lv2_fuzzer" "$root/build/fuzz/corpus-lv2" "$root/build/fuzz/artifacts-lv2" "$@"
}

run_fuzz_program() {
  local program="$1" corpus="$2" artifacts="$3"
  shift 3
  mkdir -p "$corpus" "$artifacts"
  VELDMOOR_FUZZ_SEEDS="$corpus" UBSAN_OPTIONS=print_stacktrace=1 \
    "$program" -artifact_prefix="$artifacts/" -print_final_stats=1 "$@" "$corpus"
}
