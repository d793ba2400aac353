#!/usr/bin/env bash
# Builds the benchmarks of one target and runs every one of them, then writes the summary and the
# plots. Linux (the default): the release preset, into build/release/bench/. --win32: the
# win32-bench preset (the 32-bit DLL, MinGW-w64), run under Wine in a fresh WINEPREFIX, into
# build/win32-bench/bench/. Each folder gets the JSON results, summary.txt (every figure against
# its limit, marked [within], [OVER] or [design], and how each family grows against its
# target), figures.tsv (the same figures, one a line), orders.tsv (the growths) and
# growth.tsv (the growth plot's points).
#
#   bash scripts/bench.sh                        # Linux: about 7 minutes (idle windows 3 x 85 s)
#   bash scripts/bench.sh --win32                # the DLL under Wine (idle windows 3 x 85 s)
#   bash scripts/bench.sh --update-docs          # the same, then docs/ regenerated (see below)
#   QOR_IDLE_SECONDS=125 bash scripts/bench.sh   # another idle window for each of the 3 counts
#   QOR_STORE_ROUNDS=100 bash scripts/bench.sh   # more rounds of the store's fetch (60; Wine: 100)
#   bash scripts/bench.sh --redraw               # no build, no run: docs/ drawn again from
#                                                # docs/figures (after editing the doc's prose)
#
# --update-docs copies the target's figures into docs/figures/<target>/ and regenerates from
# docs/figures/linux and docs/figures/win32 the tables of docs/performance.md (between its
# "figures" and "growth" markers) and the plots docs/performance.png, docs/stored.png,
# docs/debug.png and docs/growth.png, so each target's latest run stands beside the other's. The
# figures are ratios against limits measured in the same run (docs/performance.md), so a noisy
# machine moves them less than the absolute times. Exits 1 when a figure is over its limit or
# missing, or when a family grows faster than its target allows (after writing everything).
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$qor_root"
QOR_LOG_PREFIX="bench: "

update_docs=0
redraw=0
target=linux
for argument in "$@"; do
  case $argument in
    --update-docs) update_docs=1 ;;
    --win32) target=win32 ;;
    --redraw) redraw=1 ;;
    -h | --help)
      sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "bench.sh: unknown argument '$argument' (see --help)" >&2
      exit 2
      ;;
  esac
done

# draw LINUX_DIR WIN32_DIR OUT_DIR: the four plots from the two targets' figures; a target
# without figures is drawn empty.
pick() { if [[ -s $1/$2 ]]; then echo "$1/$2"; else echo /dev/null; fi; }  # pick DIR FILE
draw() {
  local l=$1 w=$2 to=$3 idle_linux idle_win32
  idle_linux=$(cat "$(pick "$l" stored_worst.tsv)")
  idle_win32=$(cat "$(pick "$w" stored_worst.tsv)")
  {
    gnuplot -e "linux='$(pick "$l" delivery.tsv)'; win32='$(pick "$w" delivery.tsv)';
      output='$to/performance.png'" scripts/performance.gp
    gnuplot -e "rates_linux='$(pick "$l" drain_rate.tsv)'; rates_win32='$(pick "$w" drain_rate.tsv)';
      latencies_linux='$(pick "$l" drain_latency.tsv)'; latencies_win32='$(pick "$w" drain_latency.tsv)';
      idle_linux=${idle_linux:-0}; idle_win32=${idle_win32:-0}; output='$to/stored.png'" scripts/stored.gp
    gnuplot -e "linux='$(pick "$l" debug.tsv)'; win32='$(pick "$w" debug.tsv)';
      output='$to/debug.png'" scripts/debug.gp
    gnuplot -e "linux='$(pick "$l" growth.tsv)'; win32='$(pick "$w" growth.tsv)';
      output='$to/growth.png'" scripts/growth.gp
  } 2>&1 | { grep -v 'no valid points' >&2 || true; }
}

# doc_table LINUX_DIR WIN32_DIR DOC: the lines of DOC between "<!-- figures:begin -->" and
# "<!-- figures:end -->" replaced by the runs' circumstances and one table of both targets.
doc_table() {
  local linux=$1 win32=$2 doc=$3 table
  table=$(mktemp)
  {
    echo "<!-- figures:begin (written by scripts/bench.sh --update-docs; do not edit by hand) -->"
    local t name
    for t in linux win32; do
      local dir=${!t}
      [[ $t == linux ]] && name="Linux" || name="Windows DLL under Wine"
      if [[ -s $dir/run.tsv ]]; then
        awk -F'\t' -v name="$name" '{ v[$1] = $2 }
          END { printf "- %s: run of %s on %s; load average %s (one minute, before and after); the benchmarks took %s s (idle windows of %s s, %s rounds of the store'"'"'s fetch)%s.\n",
                name, v["started"], v["machine"], v["load"], v["benchmark_seconds"], v["idle_window_s"], v["store_rounds"],
                v["wine"] != "" ? "; " v["wine"] : "" }' "$dir/run.tsv"
      else
        echo "- $name: no run yet."
      fi
    done
    echo
    echo "| What | Limit | Linux | Ratio | Windows DLL under Wine | Ratio |"
    echo "|---|---|---|---|---|---|"
    awk -F'\t' '
      { if (!($1 in what)) { order[++n] = $1; what[$1] = $2; limit[$1] = $3 }
        fig[file, $1] = $4; ratio[file, $1] = $5; mark[file, $1] = $6 }
      function cell(f, k) { return (f, k) in fig ? fig[f, k] : "not run" }
      function rcell(f, k) { if (!((f, k) in fig)) return "";
                             return "**" ratio[f, k] "** " mark[f, k] }
      END { for (i = 1; i <= n; i++) { k = order[i]
              printf "| %s | %s | %s | %s | %s | %s |\n", what[k], limit[k], cell(1, k), rcell(1, k),
                     cell(2, k), rcell(2, k) } }' \
      file=1 "$(pick "$linux" figures.tsv)" file=2 "$(pick "$win32" figures.tsv)"
    echo "<!-- figures:end -->"
  } >"$table"
  {
    echo "<!-- growth:begin (written by scripts/bench.sh --update-docs; do not edit by hand) -->"
    echo "| Cost | Target | Linux: worst decade (Google Benchmark's fit, rms) | Windows DLL under Wine: worst decade (fit, rms) |"
    echo "|---|---|---|---|"
    awk -F'\t' '
      { if (!($1 in what)) { order[++n] = $1; what[$1] = $2; target[$1] = $3 }
        fit[file, $1] = $4; rms[file, $1] = $5; mark[file, $1] = $6; worst[file, $1] = $7; span[file, $1] = $8 }
      function cell(f, k) { return (f, k) in fit ? "**" worst[f, k] "** (N = " span[f, k] "; " fit[f, k] ", " rms[f, k] " %) " mark[f, k] : "not run" }
      END { for (i = 1; i <= n; i++) { k = order[i]
              printf "| %s | %s | %s | %s |\n", what[k], target[k], cell(1, k), cell(2, k) } }' \
      file=1 "$(pick "$linux" orders.tsv)" file=2 "$(pick "$win32" orders.tsv)"
    echo "<!-- growth:end -->"
  } >"$table.growth"
  awk -v table="$table" -v growth="$table.growth" '
    /^<!-- figures:begin/ { while ((getline line < table) > 0) print line; skip = 1; next }
    /^<!-- figures:end/ { skip = 0; next }
    /^<!-- growth:begin/ { while ((getline line < growth) > 0) print line; skip = 1; next }
    /^<!-- growth:end/ { skip = 0; next }
    !skip { print }' "$doc" >"$doc.new"
  if ! grep -q '^<!-- figures:begin' "$doc.new" || ! grep -q '^<!-- growth:begin' "$doc.new"; then
    qor_log "$doc lacks the figures or the growth markers"
    rm -f "$doc.new" "$table" "$table.growth"
    return 1
  fi
  mv "$doc.new" "$doc"
  rm -f "$table" "$table.growth"
}

if [[ $redraw -eq 1 ]]; then
  qor_install_commands gnuplot:gnuplot-nox
  draw docs/figures/linux docs/figures/win32 docs
  doc_table docs/figures/linux docs/figures/win32 docs/performance.md
  echo "the tables of docs/performance.md and its four plots drawn again from docs/figures"
  exit 0
fi
jobs=$((qor_jobs < 6 ? qor_jobs : 6))

qor_install_commands gnuplot:gnuplot-nox jq:jq
runner=()
if [[ $target == linux ]]; then
  bash scripts/install-deps.sh
  preset=release
  exe=""
  idle_seconds=${QOR_IDLE_SECONDS:-85}
  store_rounds=${QOR_STORE_ROUNDS:-60}
else
  qor_install_win32_build --wine
  qor_installed libbenchmark-dev || qor_install_missing libbenchmark-dev
  QOR_WIN32_DEPS=$(bash scripts/win32-deps.sh --benchmark | tail -n1)
  export QOR_WIN32_DEPS
  preset="win32-bench"
  exe=.exe
  idle_seconds=${QOR_IDLE_SECONDS:-85}
  store_rounds=${QOR_STORE_ROUNDS:-100}
fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j"$jobs"
bin=build/$preset/bin
out=build/$preset/bench
mkdir -p "$out"
rm -f "$out"/*.json "$out"/*.tsv

if [[ $target == win32 ]]; then
  # A fresh prefix with one wineserver for the whole run, as scripts/test-win32.sh makes it.
  WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/qorhook-bench-wine.XXXXXX")
  export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win32
  cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
  }
  trap cleanup EXIT
  wineserver -p
  wineboot --init >/dev/null 2>&1
  # Under Wine the CPU clocks count in 10 ms ticks; the benchmarks read their process's run time
  # from the Linux kernel instead, by its id (bench/support/cpu_clock.h), which an exec keeps.
  runner=(sh -c 'export QOR_UNIX_PID=$$; exec wine "$@"' wine)
fi
qor_step_done "build"

started=$(date -u '+%Y-%m-%d %H:%M UTC')
bench_start=$SECONDS
load_before=$(cut -d' ' -f1 /proc/loadavg)
run() {  # run NAME [ARGS...]
  local name=$1
  shift
  echo "=== $name"
  "${runner[@]}" "$bin/$name$exe" --benchmark_out="$out/$name.json" --benchmark_out_format=json "$@"
}
run delivery_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
run registration_bench
run load_bench
run pass_bench
QOR_STORE_ROUNDS=$store_rounds run store_bench
run stored_bench
run drain_bench
run unload_bench
QOR_IDLE_SECONDS=$idle_seconds run idle_bench
bench_seconds=$((SECONDS - bench_start))
load_after=$(cut -d' ' -f1 /proc/loadavg)
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)
{
  printf 'target\t%s\n' "$target"
  printf 'started\t%s\n' "$started"
  printf 'benchmark_seconds\t%s\n' "$bench_seconds"
  printf 'load\t%s to %s\n' "$load_before" "$load_after"
  printf 'machine\t%s, %s processors\n' "$cpu" "$(nproc)"
  printf 'idle_window_s\t%s\n' "$idle_seconds"
  printf 'store_rounds\t%s\n' "$store_rounds"
  [[ $target == win32 ]] && printf 'wine\t%s\n' "$(wine --version)"
} >"$out/run.tsv"
echo "=== the benchmarks took $bench_seconds s (load average: $load_before before, $load_after after)"

report=0
bash scripts/bench-report.sh "$out" | tee "$out/summary.txt" || report=1
# A cost that grows faster than its target allows (or has no runs) fails the run as a figure over its
# limit does.
orders=$(awk -F'\t' '$6 != "within" { printf "  %s: %s times a decade (N = %s), target %s\n", $2, $7, $8, $3 }' \
  "$out/orders.tsv")
if [[ -n $orders ]]; then
  report=1
  printf "Costs that grow faster than their targets:\n%s\n" "$orders" | tee -a "$out/summary.txt"
fi
# This run's figures beside the other target's last ones in docs/figures (where there are any).
if [[ $target == linux ]]; then
  draw "$out" docs/figures/win32 "$out"
else
  draw docs/figures/linux "$out" "$out"
fi
echo "summary: $out/summary.txt; plots: $out/performance.png, $out/stored.png, $out/debug.png," \
  "$out/growth.png"
if [[ $update_docs -eq 1 ]]; then
  rm -rf "docs/figures/$target"
  mkdir -p "docs/figures/$target"
  cp "$out"/*.tsv "$out/summary.txt" "docs/figures/$target/"
  draw docs/figures/linux docs/figures/win32 docs
  doc_table docs/figures/linux docs/figures/win32 docs/performance.md
  echo "docs/figures/$target, the tables of docs/performance.md and its four plots updated"
fi
exit "$report"
