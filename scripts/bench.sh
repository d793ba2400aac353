#!/usr/bin/env bash
# Builds the release preset and runs every benchmark. Everything goes to build/release/bench/:
# the JSON results, summary.txt (every figure against its limit, marked [within] or [OVER]) and
# the two plots, performance.png (live delivery against its floor) and stored.png (how a stored
# record's latency and a type's drain rate follow from the poller's pauses). docs/ is changed
# only with --update-docs, which copies the two plots to docs/performance.png and docs/stored.png.
#
#   bash scripts/bench.sh                        # about 2 minutes (the idle window is 60 s)
#   bash scripts/bench.sh --update-docs          # the same, then the plots into docs/
#   QOR_IDLE_SECONDS=10 bash scripts/bench.sh    # a shorter idle window
#
# The figures are ratios against limits measured in the same run (docs/performance.md), so a
# noisy machine moves them less than the absolute times; run on a quiet machine for the doc.
# Exits 1 when a figure is over its limit or missing (after writing everything).
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$qor_root"
QOR_LOG_PREFIX="bench: "

update_docs=0
for argument in "$@"; do
  case $argument in
    --update-docs) update_docs=1 ;;
    -h | --help)
      sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "bench.sh: unknown argument '$argument' (see --help)" >&2
      exit 2
      ;;
  esac
done

bash scripts/install-deps.sh
qor_install_commands gnuplot:gnuplot-nox jq:jq

cmake --preset release >/dev/null
cmake --build --preset release -j"$qor_jobs"

bin=build/release/bin
out=build/release/bench
mkdir -p "$out"
run() {  # run NAME [ARGS...]
  local name=$1
  shift
  echo "=== $name"
  "$bin/$name" --benchmark_out="$out/$name.json" --benchmark_out_format=json "$@"
}
qor_step_done "build"
run delivery_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
run registration_bench
run store_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true
run stored_bench
run drain_bench
run unload_bench
QOR_IDLE_SECONDS=${QOR_IDLE_SECONDS:-60} run idle_bench
echo "=== the benchmarks took $(qor_elapsed) s (load average: $(cut -d' ' -f1-3 /proc/loadavg))"

report=0
bash scripts/bench-report.sh "$out" | tee "$out/summary.txt" || report=1
idle_worst=$(jq -r '[.benchmarks[] | select(.run_name | startswith("BM_StoredDeliveryWorstCase"))][0]
  | (.pause_ms + .worst_work_ms) / 1000' "$out/stored_bench.json")
gnuplot -e "data='$out/delivery.tsv'; output='$out/performance.png'" scripts/performance.gp
gnuplot -e "rates='$out/drain_rate.tsv'; latencies='$out/drain_latency.tsv'; idle_worst=$idle_worst; output='$out/stored.png'" \
  scripts/stored.gp
echo "summary: $out/summary.txt; plots: $out/performance.png, $out/stored.png"
if [ "$update_docs" -eq 1 ]; then
  cp "$out/performance.png" docs/performance.png
  cp "$out/stored.png" docs/stored.png
  echo "docs/performance.png and docs/stored.png updated"
fi
exit "$report"
