#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer) and
# runs each fuzzer for FUZZ_SECONDS (default 40: all three with the build take about two and a
# half minutes on two cores, as CI runs them). By hand, run longer and with more workers, e.g.
#   FUZZ_SECONDS=1800 bash scripts/fuzz.sh
#   FUZZ_SECONDS=600 FUZZ_ONLY=store_fetch_fuzzer FUZZ_ARGS="-fork=8" bash scripts/fuzz.sh
# Each fuzzer starts from its committed seeds (fuzz/corpus/<fuzzer>) and from what earlier runs
# on this machine found (build/fuzz/corpus/<fuzzer>, where new inputs go); a crash or sanitizer
# report leaves its input in build/fuzz/artifacts/ and fails the script.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$qor_root"
bash scripts/install-deps.sh

seconds=${FUZZ_SECONDS:-40}
only=${FUZZ_ONLY:-}
read -r -a extra <<<"${FUZZ_ARGS:-}"
jobs=$qor_jobs

echo "=== fuzz (${seconds}s each)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs"

bin=build/fuzz/bin
artifacts=build/fuzz/artifacts
mkdir -p "$artifacts"
failed=0
for fuzzer in xml_parse_fuzzer delivery_fuzzer store_fetch_fuzzer; do
  if [ -n "$only" ] && [ "$only" != "$fuzzer" ]; then continue; fi
  found=build/fuzz/corpus/$fuzzer
  mkdir -p "$found"
  args=(-max_total_time="$seconds" -timeout=25 -print_final_stats=1
    -artifact_prefix="$artifacts/$fuzzer-")
  case $fuzzer in
    xml_parse_fuzzer | delivery_fuzzer) args+=(-dict=fuzz/corpus/xml.dict) ;;
  esac
  log=build/fuzz/$fuzzer.log
  echo "--- $fuzzer"
  if "$bin/$fuzzer" "${args[@]}" "${extra[@]}" "$found" "fuzz/corpus/$fuzzer" >"$log" 2>&1; then
    grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)' "$log" || true
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$log" || true
  else
    failed=1
    echo "$fuzzer FAILED; its log: $log"
    grep -E 'ERROR|SUMMARY|_fuzzer: |Test unit written' "$log" || tail -n 40 "$log"
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "fuzz: a fuzzer failed (inputs in $artifacts/)"
  exit 1
fi
echo "fuzz: every fuzzer ran ${seconds}s without a finding"
