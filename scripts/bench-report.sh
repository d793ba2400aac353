#!/usr/bin/env bash
# Reads the JSON results of scripts/bench.sh from folder $1: prints every figure against its
# limit, and writes $1/delivery.tsv (handlers, module us, floor us, ratio) for the plot.
set -euo pipefail
dir=$1

# The value of `field` of the benchmark whose run name is `name` (median aggregate where the run
# had repetitions).
value() {  # value FILE NAME FIELD
  jq -r --arg name "$2" --arg field "$3" '
    [.benchmarks[] | select(.run_name == $name)
     | select((.aggregate_name // "median") == "median")][0][$field]' "$dir/$1.json"
}
calc() { awk "BEGIN { print $1 }"; }
fmt() { printf "%.${2:-3}f" "$1"; }

echo "Live delivery, 1 KB record, one handler of N matching (bound: ratio 1.15):"
: >"$dir/delivery.tsv"
for n in 1 10 100 1000; do
  name="BM_LiveDelivery/$n/min_time:0.500/manual_time"
  work=$(value delivery_bench "$name" work_ns)
  floor=$(value delivery_bench "$name" floor_ns)
  ratio=$(value delivery_bench "$name" ratio)
  printf "  N=%-5s module %9s us  floor %9s us  ratio %s\n" "$n" "$(fmt "$(calc "$work/1000")" 2)" \
    "$(fmt "$(calc "$floor/1000")" 2)" "$(fmt "$ratio")"
  printf "%s\t%s\t%s\t%s\n" "$n" "$(calc "$work/1000")" "$(calc "$floor/1000")" \
    "$ratio" >>"$dir/delivery.tsv"
done

name="BM_DebugPrintLongRecord/min_time:0.500/manual_time"
echo "DebugPrintW, 10000 characters, against one copy of the text:"
echo "  $(fmt "$(value delivery_bench "$name" work_ns)" 0) ns against" \
  "$(fmt "$(value delivery_bench "$name" floor_ns)" 0) ns: ratio $(fmt "$(value delivery_bench "$name" ratio)" 2)"

name="BM_Register10000Over1000Types/iterations:40/manual_time"
echo "Registration, 10000 handlers over 1000 types:"
echo "  $(fmt "$(value registration_bench "$name" registration_ns)" 0) ns per registration;" \
  "ratio against plain containers $(fmt "$(value registration_bench "$name" ratio)")"
echo "  $(fmt "$(value registration_bench "$name" handler_bytes)" 1) bytes per handler for a type of" \
  "$(fmt "$(value registration_bench "$name" type_bytes)" 0) bytes;" \
  "ratio against record + type + slot ($(fmt "$(value registration_bench "$name" handler_least_bytes)" 0) bytes)" \
  "$(fmt "$(value registration_bench "$name" memory_ratio)")"

store=$(value store_bench BM_StoreFetch50/real_time real_time)
batch=$(value store_bench BM_OneTransactionFetch50/real_time real_time)
direct=$(value store_bench BM_DirectApiFetch50/real_time real_time)
echo "Store, fetch of 50 rows (medians of 5 interleaved repetitions):"
echo "  store $(fmt "$store" 1) ms, same sequence on the C API $(fmt "$direct" 1) ms (ratio" \
  "$(fmt "$(calc "$store/$direct")" 2)), one transaction $(fmt "$batch" 2) ms:" \
  "batch ratio $(fmt "$(calc "$store/$batch")" 1)"

name="BM_StoredDeliveryWorstCase/iterations:50/manual_time"
echo "Stored delivery, insertion to callback, worst case with one watched type:"
echo "  pause $(fmt "$(value stored_bench "$name" pause_ms)" 0) ms + work" \
  "$(fmt "$(value stored_bench "$name" worst_work_ms)" 2) ms: ratio $(fmt "$(value stored_bench "$name" worst_ratio)" 4)"

echo "Unload (bound 50 ms while pausing or fetching; the callback's remainder while delivering):"
for state in Pausing Fetching Delivering; do
  name="BM_UnloadWhile$state/iterations:10/manual_time"
  echo "  $state: worst $(fmt "$(value unload_bench "$name" worst_ms)" 2) ms, ratio" \
    "$(fmt "$(value unload_bench "$name" worst_ratio)")"
done

name="BM_IdleCpu/iterations:1/manual_time"
echo "Idle, 100 watched types, empty queue, $(fmt "$(value idle_bench "$name" window_s)" 0) s:"
echo "  $(fmt "$(value idle_bench "$name" cpu_ms)" 1) ms CPU ($(fmt "$(value idle_bench "$name" core_percent)" 3)%" \
  "of one core) in $(fmt "$(value idle_bench "$name" passes)" 0) passes of" \
  "$(fmt "$(value idle_bench "$name" pass_cpu_ms)" 1) ms: ratio $(fmt "$(value idle_bench "$name" ratio)")"
