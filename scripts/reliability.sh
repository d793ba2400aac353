#!/usr/bin/env bash
# Reliability runs by hand: the stress, the stop-and-unload rounds and the fault suite under
# AddressSanitizer/UndefinedBehaviorSanitizer (dev) and ThreadSanitizer (tsan), then valgrind
# memcheck of the integration suite. CI runs the same suites with their short defaults through
# ctest (scripts/test-linux.sh) plus scripts/valgrind.sh; this script is for the long runs:
#
#   STRESS_SECONDS=600 QOR_STOP_REPEATS=2000 QOR_LOAD_CYCLES=10000 FAULT_REPEATS=50 \
#     bash scripts/reliability.sh
#
# Defaults: STRESS_SECONDS 60, QOR_STOP_REPEATS 1000, QOR_LOAD_CYCLES 5000, FAULT_REPEATS 10;
# PRESETS "dev tsan". The stress's rates: STRESS_LIVE_RATE (live records a second per publishing
# thread, 100) and STRESS_STORED_RATE (rows a second per filling process, 25).
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$qor_root"
export STRESS_SECONDS="${STRESS_SECONDS:-60}"
export QOR_STOP_REPEATS="${QOR_STOP_REPEATS:-1000}"
export QOR_LOAD_CYCLES="${QOR_LOAD_CYCLES:-5000}"
fault_repeats="${FAULT_REPEATS:-10}"
bash scripts/install-deps.sh

for preset in ${PRESETS:-dev tsan}; do
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$qor_jobs" >/dev/null
  bin="build/$preset/bin"
  qor_step_done "$preset build"
  (cd "$bin" && ./reliability_tests --gtest_filter='Stress*' --gtest_brief=1) | grep -E "^stress:|FAILED|PASSED"
  echo "  stress: $(qor_elapsed) s"
  qor_step_done "$preset stress"
  (cd "$bin" && ./integration_tests --gtest_filter='StopThenUnload*' --gtest_brief=1) | grep -E "FAILED|PASSED"
  echo "  stop/unload: $QOR_STOP_REPEATS rounds a case, $QOR_LOAD_CYCLES cycles: $(qor_elapsed) s"
  qor_step_done "$preset stop/unload"
  (cd "$bin" && ./reliability_tests --gtest_filter='*Fault*' --gtest_repeat="$fault_repeats" \
    --gtest_brief=1) | grep -E "FAILED|PASSED" | sort | uniq -c
  echo "  faults: $fault_repeats repetitions: $(qor_elapsed) s"
  qor_step_done "$preset faults"
done

echo "=== valgrind"
QOR_STOP_REPEATS=50 QOR_LOAD_CYCLES=200 bash scripts/valgrind.sh
