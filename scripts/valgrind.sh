#!/usr/bin/env bash
# valgrind memcheck of the integration suite (the module loaded through its exports, again and
# again) on the optimised build without sanitizers. Every error and every leak counts; only known
# false reports of the system's libraries are suppressed (tests/valgrind/false_reports.supp).
# Repetitions are cut to keep the run short: QOR_STOP_REPEATS (20) and QOR_LOAD_CYCLES (100), and
# the large table of the stop sweep to QOR_LARGE_TABLE_ROWS (100000 rather than a million); the
# watchdog on Unload waits QOR_UNLOAD_BOUND_MS (20000), valgrind running one thread at a time.
# valgrind hands its one running slot out in turn (--fair-sched=yes): by default a thread that
# scans without a pause keeps it, and a test thread that waits for the scan to show starves for
# tens of seconds, more on a busy machine.
# Prints one closing line "valgrind: N passed, N failed".
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$qor_root"
command -v valgrind >/dev/null || bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$qor_jobs" --target integration_tests QorHookPlatformLog >/dev/null

root=$(pwd)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
(cd build/release/bin &&
  QOR_STOP_REPEATS="${QOR_STOP_REPEATS:-20}" QOR_LOAD_CYCLES="${QOR_LOAD_CYCLES:-100}" \
    QOR_RELOAD_WARMUP="${QOR_RELOAD_WARMUP:-5}" QOR_RELOAD_CYCLES="${QOR_RELOAD_CYCLES:-20}" \
    QOR_LARGE_TABLE_ROWS="${QOR_LARGE_TABLE_ROWS:-100000}" \
    QOR_UNLOAD_BOUND_MS="${QOR_UNLOAD_BOUND_MS:-20000}" \
    valgrind --tool=memcheck --fair-sched=yes --error-exitcode=97 --leak-check=full \
    --errors-for-leak-kinds=definite,possible --show-leak-kinds=definite,possible \
    --keep-debuginfo=yes --num-callers=30 \
    --suppressions="$root/tests/valgrind/false_reports.supp" \
    ./integration_tests >"$log" 2>&1) || status=$?
grep -E "ERROR SUMMARY|definitely lost:|possibly lost:|suppressed:" "$log" | sed 's/^==[0-9]*== */  /'
passed=$(grep -oE '\[  PASSED  \] [0-9]+' "$log" | grep -oE '[0-9]+$' || echo 0)
failed=$(grep -oE '\[  FAILED  \] [0-9]+ test' "$log" | grep -oE '[0-9]+' || echo 0)
if [ "$status" -ne 0 ]; then
  tail -n 80 "$log"
  [ "$failed" = 0 ] && failed=1
fi
echo "valgrind: ${passed:-0} passed, ${failed:-0} failed"
exit "$status"
