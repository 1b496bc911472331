#!/usr/bin/env bash
# The long validation runs, beyond scripts/test.sh (x86_64 only): the state chunk fuzzer for at
# least a million executions (VELDMOOR_FUZZ_RUNS), the LV2 state restore fuzzer for a tenth of
# them, a soak of at least ten minutes
# (VELDMOOR_SOAK_SECONDS) with resident memory sampled, and the validation suite with its long
# sizes. Prints the figures at the end; exits non-zero when anything fails.
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$root/scripts/setup.sh"

fuzz_runs=${VELDMOOR_FUZZ_RUNS:-1000000}
soak_seconds=${VELDMOOR_SOAK_SECONDS:-600}
fuzz_jobs=${VELDMOOR_FUZZ_JOBS:-4}
logs="$root/build/validate"
mkdir -p "$logs"
status=0

echo "== validate: building"
tests_dir="$root/build/test-x86_64"
configure "$tests_dir" x86_64 -DVELDMOOR_TESTS=ON -DVELDMOOR_WERROR=ON
mapfile -t programs < <(test_programs "$tests_dir" -R '^validation\.')
cmake --build "$tests_dir" -j "$jobs" --target veldmoor_plugin "${programs[@]}"
build_fuzzer

echo "== validate: soak for $soak_seconds s (in the background)"
VELDMOOR_SOAK_SECONDS=$soak_seconds "$tests_dir/tests/validation_threaded" --gtest_filter='Soak.*' \
  >"$logs/soak.log" 2>&1 &
soak_pid=$!

echo "== validate: fuzzing the state chunk load for $fuzz_runs executions ($fuzz_jobs processes)"
run_fuzzer -fork="$fuzz_jobs" -runs="$fuzz_runs" >"$logs/fuzz.log" 2>&1 || { tail -40 "$logs/fuzz.log"; status=1; }

echo "== validate: fuzzing the LV2 state restore for $((fuzz_runs / 10)) executions ($fuzz_jobs processes)"
run_lv2_fuzzer -fork="$fuzz_jobs" -runs="$((fuzz_runs / 10))" >"$logs/fuzz-lv2.log" 2>&1 ||
  { tail -40 "$logs/fuzz-lv2.log"; status=1; }

echo "== validate: the validation suite with its long sizes"
(cd "$tests_dir" && VELDMOOR_VALIDATION_LONG=1 ctest --output-on-failure -j "$jobs" -R '^validation\.' -E soak) ||
  status=1

echo "== validate: waiting for the soak"
wait "$soak_pid" || { tail -40 "$logs/soak.log"; status=1; }

echo "== validate: figures"
# Fork mode prints "#<executions>: cov: <edges> ft: <features> corp: <inputs> ..." as it goes.
last=$(grep -E '^#[0-9]+: cov:' "$logs/fuzz.log" | tail -1 || true)
echo "fuzz: ${last:-no progress line} (log: $logs/fuzz.log)"
grep -E '^INFO: (fuzzed for|exiting)|^SUMMARY|^==[0-9]+==ERROR' "$logs/fuzz.log" | tail -3 || true
echo "fuzz corpus: $(find "$root/build/fuzz/corpus" -type f | wc -l) inputs"
last=$(grep -E '^#[0-9]+: cov:' "$logs/fuzz-lv2.log" | tail -1 || true)
echo "LV2 fuzz: ${last:-no progress line} (log: $logs/fuzz-lv2.log)"
grep -E '^INFO: (fuzzed for|exiting)|^SUMMARY|^==[0-9]+==ERROR' "$logs/fuzz-lv2.log" | tail -3 || true
echo "soak: $soak_seconds s, resident memory (log: $logs/soak.log):"
grep -E '^soak:' "$logs/soak.log" || true
grep -E '^\[  (PASSED|FAILED)' "$logs/soak.log" || true
exit $status
