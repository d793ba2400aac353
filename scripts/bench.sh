#!/usr/bin/env bash
# Builds the release preset and runs every benchmark: JSON results in build/release/bench/, a
# summary of every figure against its limit on standard output (and in summary.txt beside the
# results), and docs/performance.png, the delivery cost against the number of handlers.
#
#   bash scripts/bench.sh            # the full run, the idle window 60 s (about 3 minutes)
#   QOR_IDLE_SECONDS=10 bash scripts/bench.sh   # a shorter idle window
#
# The figures are ratios against limits measured in the same run (docs/performance.md), so a
# noisy machine moves them less than the absolute times; run on a quiet machine for the doc.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
for tool in gnuplot:gnuplot-nox jq:jq; do
  if ! command -v "${tool%%:*}" >/dev/null; then
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${tool##*:}" >/dev/null
  fi
done

cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"

bin=build/release/bin
out=build/release/bench
mkdir -p "$out"
run() {  # run NAME [ARGS...]
  local name=$1
  shift
  echo "=== $name"
  "$bin/$name" --benchmark_out="$out/$name.json" --benchmark_out_format=json "$@"
}
run delivery_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
run registration_bench
run store_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true
run stored_bench
run unload_bench
QOR_IDLE_SECONDS=${QOR_IDLE_SECONDS:-60} run idle_bench

bash scripts/bench-report.sh "$out" | tee "$out/summary.txt"
mkdir -p docs
gnuplot -e "data='$out/delivery.tsv'; output='docs/performance.png'" scripts/performance.gp
echo "plot: docs/performance.png"
