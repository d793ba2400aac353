#!/usr/bin/env bash
# Reads the JSON results of scripts/bench.sh from folder $1 and prints every figure against its
# limit, each line marked [within] or [OVER] (or [design] for a figure the design sets and no
# limit bounds). Exits 1 when a figure is over its limit or missing. Also writes the plots' data
# into $1: delivery.tsv (handlers, module us, floor us, ratio), drain_rate.tsv (types, measured
# and design rows/s per type) and drain_latency.tsv (row, latencies of chosen rows, see below).
#
# Benchmarks are found by their family (the run name up to the first '/') and, where a family has
# several runs, by a counter's value (handlers=N, types=T); the figures are read by counter name,
# so the run names' decorations (min_time, iterations, manual_time) do not matter.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
dir=$1
# mark and need run in command substitutions, so a figure over its limit or missing is noted in a
# file rather than in a variable.
flag="$dir/summary.failed"
rm -f "$flag"

# value FILE FAMILY COUNTER [KEY VALUE]: the counter of the family's run (its median aggregate
# where the run had repetitions) whose counter KEY equals VALUE; empty when there is none.
value() {
  jq -r --arg family "$2" --arg field "$3" --arg key "${4:-}" --arg want "${5:-}" '
    [.benchmarks[]
     | select((.run_name | split("/")[0]) == $family)
     | select((.aggregate_name // "median") == "median")
     | select($key == "" or ((.[$key] // "") | tostring) == $want)][0][$field] // empty' \
    "$dir/$1.json" 2>/dev/null || true
}
calc() { awk "BEGIN { print $1 }"; }
fmt() { printf "%.${2:-3}f" "$1"; }
# mark VALUE BOUND [min]: [within] when VALUE <= BOUND (>= BOUND with "min"), else [OVER].
mark() {
  if [ -z "$1" ]; then
    : >"$flag"
    echo "[MISSING]"
  elif awk -v v="$1" -v b="$2" -v m="${3:-max}" 'BEGIN { exit !(m == "min" ? v >= b : v <= b) }'; then
    echo "[within]"
  else
    : >"$flag"
    echo "[OVER]"
  fi
}
need() {  # need VALUE...: stop with a clear line when a figure is missing
  for v in "$@"; do
    if [ -z "$v" ]; then
      echo "  [MISSING] a figure is missing from the results"
      : >"$flag"
      return 1
    fi
  done
}

echo "Live delivery, 1 KB record, one handler of N matching; limit: ratio to the floor <= 1.15"
: >"$dir/delivery.tsv"
for n in 1 10 100 1000; do
  work=$(value delivery_bench BM_LiveDelivery work_ns handlers "$n")
  floor=$(value delivery_bench BM_LiveDelivery floor_ns handlers "$n")
  ratio=$(value delivery_bench BM_LiveDelivery ratio handlers "$n")
  need "$work" "$floor" "$ratio" || continue
  printf "  %-8s N=%-5s module %9s us  floor %9s us  ratio %s\n" "$(mark "$ratio" 1.15)" "$n" \
    "$(fmt "$(calc "$work/1000")" 2)" "$(fmt "$(calc "$floor/1000")" 2)" "$(fmt "$ratio")"
  printf "%s\t%s\t%s\t%s\n" "$n" "$(calc "$work/1000")" "$(calc "$floor/1000")" "$ratio" \
    >>"$dir/delivery.tsv"
done

echo "DebugPrintW, 10000 characters, against one copy of the text; no limit: the design's count, then"
echo "  format into a heap buffer, with the record's length found by a scan unit by unit"
work=$(value delivery_bench BM_DebugPrintLongRecord work_ns)
floor=$(value delivery_bench BM_DebugPrintLongRecord floor_ns)
ratio=$(value delivery_bench BM_DebugPrintLongRecord ratio)
need "$work" "$floor" "$ratio" &&
  echo "  [design] $(fmt "$work" 0) ns against one copy $(fmt "$floor" 0) ns: ratio $(fmt "$ratio" 2)"

echo "Registration, 10000 handlers over 1000 types; limits: ratio to plain containers <= 1.15,"
echo "  memory per handler <= 1.15 x (record + own type copy + list slot)"
reg_ns=$(value registration_bench BM_Register10000Over1000Types registration_ns)
reg_ratio=$(value registration_bench BM_Register10000Over1000Types ratio)
bytes=$(value registration_bench BM_Register10000Over1000Types handler_bytes)
type_bytes=$(value registration_bench BM_Register10000Over1000Types type_bytes)
least=$(value registration_bench BM_Register10000Over1000Types handler_least_bytes)
mem_ratio=$(value registration_bench BM_Register10000Over1000Types memory_ratio)
if need "$reg_ns" "$reg_ratio" "$bytes" "$type_bytes" "$least" "$mem_ratio"; then
  echo "  $(mark "$reg_ratio" 1.15) $(fmt "$reg_ns" 0) ns per registration: ratio $(fmt "$reg_ratio")"
  echo "  $(mark "$mem_ratio" 1.15) $(fmt "$bytes" 1) bytes per handler for a type of $(fmt "$type_bytes" 0)" \
    "bytes, least $(fmt "$least" 0) bytes: ratio $(fmt "$mem_ratio")"
fi

echo "Store, fetch of 50 rows (medians of 5 interleaved repetitions); limit: ratio to the same"
echo "  sequence on SQLite's C API <= 1.15; the batch ratio is the design's (a connection per row)"
store=$(value store_bench BM_StoreFetch50 real_time)
batch=$(value store_bench BM_OneTransactionFetch50 real_time)
direct=$(value store_bench BM_DirectApiFetch50 real_time)
if need "$store" "$batch" "$direct"; then
  echo "  $(mark "$(calc "$store/$direct")" 1.15) store $(fmt "$store" 1) ms, C API $(fmt "$direct" 1) ms:" \
    "ratio $(fmt "$(calc "$store/$direct")" 2)"
  echo "  [design] one transaction $(fmt "$batch" 2) ms: batch ratio $(fmt "$(calc "$store/$batch")" 1)"
fi

echo "Stored delivery, insertion to callback, worst case with one watched type; limit: the idle"
echo "  pause (10000 ms) + 1 %"
pause=$(value stored_bench BM_StoredDeliveryWorstCase pause_ms)
work=$(value stored_bench BM_StoredDeliveryWorstCase worst_work_ms)
ratio=$(value stored_bench BM_StoredDeliveryWorstCase worst_ratio)
need "$pause" "$work" "$ratio" &&
  echo "  $(mark "$ratio" 1.01) pause $(fmt "$pause" 0) ms + work $(fmt "$work" 2) ms: ratio $(fmt "$ratio" 4)"

echo "Drain of a backlog of 200 rows per type; limit: >= 0.9 x the design's 50 rows / (5 s + T x 1 s)"
: >"$dir/drain_rate.tsv"
for t in 1 2 4 8; do
  rate=$(value drain_bench BM_DrainBacklog rate_per_type types "$t")
  design=$(value drain_bench BM_DrainBacklog design_rate_per_type types "$t")
  ratio=$(value drain_bench BM_DrainBacklog rate_ratio types "$t")
  excess=$(value drain_bench BM_DrainBacklog worst_excess_s types "$t")
  need "$rate" "$design" "$ratio" "$excess" || continue
  printf "  %-8s T=%s  %s rows/s per type (design %s): ratio %s; latest row %s s behind the design\n" \
    "$(mark "$ratio" 0.9 min)" "$t" "$(fmt "$rate" 2)" "$(fmt "$design" 2)" "$(fmt "$ratio")" \
    "$(fmt "$excess" 2)"
  printf "%s\t%s\t%s\n" "$t" "$rate" "$design" >>"$dir/drain_rate.tsv"
done
# Latency of chosen rows of a backlog: row, first type at T=1, first and last type at T=8.
: >"$dir/drain_latency.tsv"
for row in 1 50 51 100 101 150 151 200; do
  a=$(value drain_bench BM_DrainBacklog "first_row${row}_s" types 1)
  b=$(value drain_bench BM_DrainBacklog "first_row${row}_s" types 8)
  c=$(value drain_bench BM_DrainBacklog "last_row${row}_s" types 8)
  [ -n "$a" ] && [ -n "$b" ] && [ -n "$c" ] && printf "%s\t%s\t%s\t%s\n" "$row" "$a" "$b" "$c" \
    >>"$dir/drain_latency.tsv"
done

echo "Unload; limits: 50 ms while pausing or fetching, the callback's remainder x 1.15 while delivering"
for state in Pausing Fetching Delivering; do
  worst=$(value unload_bench "BM_UnloadWhile$state" worst_ms)
  ratio=$(value unload_bench "BM_UnloadWhile$state" worst_ratio)
  need "$worst" "$ratio" || continue
  bound=1
  [ "$state" = Delivering ] && bound=1.15
  echo "  $(mark "$ratio" "$bound") $state: worst $(fmt "$worst" 2) ms, ratio $(fmt "$ratio")"
done

echo "Idle, 100 watched types, empty queue; limit: <= 1.15 x (passes x the CPU of 100 empty fetches)"
window=$(value idle_bench BM_IdleCpu window_s)
cpu=$(value idle_bench BM_IdleCpu cpu_ms)
core=$(value idle_bench BM_IdleCpu core_percent)
passes=$(value idle_bench BM_IdleCpu passes)
pass_cpu=$(value idle_bench BM_IdleCpu pass_cpu_ms)
ratio=$(value idle_bench BM_IdleCpu ratio)
need "$window" "$cpu" "$core" "$passes" "$pass_cpu" "$ratio" &&
  echo "  $(mark "$ratio" 1.15) $(fmt "$window" 0) s: $(fmt "$cpu" 1) ms CPU ($(fmt "$core" 3)% of one core)" \
    "in $(fmt "$passes" 0) passes of $(fmt "$pass_cpu" 1) ms: ratio $(fmt "$ratio")"

if [ -e "$flag" ]; then
  rm -f "$flag"
  echo "Some figures are over their limits or missing (marked above)."
  exit 1
fi
echo "Every figure is within its limit."
