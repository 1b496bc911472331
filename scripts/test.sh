#!/usr/bin/env bash
# Builds and runs every test suite: natively for x86_64, under qemu-user for aarch64 and armhf,
# then the native suites again with AddressSanitizer + UndefinedBehaviorSanitizer and the
# threaded suites with ThreadSanitizer, the state chunk fuzzer for a minute and the LV2 state
# restore fuzzer for 30 seconds. Exits non-zero when any test fails.
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$root/scripts/setup.sh"

# The layout first (cheap): every tracked C/C++ file is as clang-format leaves it; hand-aligned
# tables are fenced with clang-format off/on. Fails the run before any build, naming the files.
echo "== layout: clang-format"
mapfile -t sources < <(git -C "$root" ls-files '*.cpp' '*.h' '*.c')
if ! layout=$(cd "$root" && clang-format-14 --dry-run -Werror "${sources[@]}" 2>&1); then
  echo "layout: not as clang-format-14 leaves them (run clang-format-14 -i on them):" >&2
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*clang-format-violations.*/  \1/p' <<<"$layout" | sort -u >&2
  grep -v 'clang-format-violations' <<<"$layout" | grep -i 'error' >&2 || true
  exit 1
fi

status=0
# run_suite DIR [ctest selection...]: builds what the selected tests need, then runs them.
run_suite() {
  local dir=$1; shift
  local targets=()
  if [ $# -gt 0 ]; then
    # Only the programs the selected tests run.
    mapfile -t targets < <(test_programs "$dir" "$@")
    targets+=(veldmoor_plugin)
  fi
  cmake --build "$dir" -j "$jobs" ${targets[@]:+--target "${targets[@]}"}
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@") || status=1
}

for target in "${targets[@]}"; do
  echo "== tests: $target"
  configure "$root/build/test-$target" "$target" -DVELDMOOR_TESTS=ON -DVELDMOOR_WERROR=ON
  run_suite "$root/build/test-$target"
done

echo "== packages: one per target from the test trees, checked and run from a scratch root"
if "$root/scripts/package.sh" --build-prefix "$root/build/test-"; then
  "$root/tests/package/check_packages.sh" || status=1
  echo "== README: its shell commands, run from a scratch folder (the package's tool on the PATH)"
  "$root/tests/readme/check_readme.sh" || status=1
else
  status=1
fi

# The LV2 bundles as a host reads them: lv2info must find both instruments and say nothing on
# standard error (no parse error, no warning). Beside each bundle only the LV2 vocabulary
# bundles of lv2-dev are on the path, not whatever else the machine has installed. Then
# sord_validate checks each bundle's data against that vocabulary (classes, domains, ranges).
lv2_specs=$(mktemp -d)
trap 'rm -rf "$lv2_specs"' EXIT
for spec in $(dpkg -L "lv2-dev:$(dpkg --print-architecture)" | grep '^/usr/lib/lv2/[^/]*\.lv2$'); do ln -s "$spec" "$lv2_specs/"; done
mapfile -t lv2_vocabulary < <(find -L "$lv2_specs" -name '*.ttl' | sort)
for target in "${targets[@]}"; do
  bundle="$root/dist/lv2/$target/veldmoor.lv2"
  for uri in urn:veldmoor:instrument urn:veldmoor:instrument-multi; do
    echo "== lv2info: $uri in dist/lv2/$target/veldmoor.lv2"
    if ! errors=$(LV2_PATH="$root/dist/lv2/$target:$lv2_specs" lv2info "$uri" 2>&1 >/dev/null) \
       || [ -n "$errors" ]; then
      echo "lv2info: ${errors:-the instrument was not found}" >&2
      status=1
    fi
  done
  echo "== sord_validate: dist/lv2/$target/veldmoor.lv2"
  if ! report=$(sord_validate "${lv2_vocabulary[@]}" "$bundle"/*.ttl 2>&1) || grep -qi '^error' <<<"$report"; then
    echo "$report" >&2
    status=1
  fi
done

echo "== tests: x86_64 with AddressSanitizer and UndefinedBehaviorSanitizer"
configure "$root/build/test-asan" x86_64 -DVELDMOOR_TESTS=ON -DVELDMOOR_WERROR=ON \
  -DVELDMOOR_SANITIZE=address -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_suite "$root/build/test-asan" -LE nosanitize

echo "== tests: x86_64 threaded suites with ThreadSanitizer"
configure "$root/build/test-tsan" x86_64 -DVELDMOOR_TESTS=ON -DVELDMOOR_WERROR=ON \
  -DVELDMOOR_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo
TSAN_OPTIONS=halt_on_error=1 run_suite "$root/build/test-tsan" -L threaded

echo "== fuzz: the state chunk load under libFuzzer (clang, AddressSanitizer + UBSan), one minute"
build_fuzzer
run_fuzzer -max_total_time=60 >"$root/build/fuzz/ci.log" 2>&1 || { tail -40 "$root/build/fuzz/ci.log"; status=1; }
grep -E '^stat::number_of_executed_units|^Done' "$root/build/fuzz/ci.log" || true
echo "== fuzz: the LV2 state restore under libFuzzer (clang, AddressSanitizer + UBSan), 30 seconds"
run_lv2_fuzzer -max_total_time=30 >"$root/build/fuzz/ci-lv2.log" 2>&1 || { tail -40 "$root/build/fuzz/ci-lv2.log"; status=1; }
grep -E '^stat::number_of_executed_units|^Done' "$root/build/fuzz/ci-lv2.log" || true

exit $status
