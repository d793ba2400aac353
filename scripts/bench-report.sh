#!/usr/bin/env bash
# Reads the JSON results of scripts/bench.sh from folder $1 and prints every figure against its
# limit, each line marked [within] or [OVER] (or [design] for a figure the design sets and no
# limit bounds). Exits 1 when a figure is over its limit or missing. Also writes into $1
# figures.tsv, every figure of the docs' table one a line (key, what, limit, figure, ratio,
# mark), and the plots' data: delivery.tsv (handlers, module us, floor us, ratio), debug.tsv
# (record characters, ns per debug line; the live delivery at N = 1, module and floor, and the
# line within it, in ns),
# drain_rate.tsv (types, measured and design rows/s per type) and drain_latency.tsv (row,
# latencies of chosen rows, see below).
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
# sig VALUE: three significant digits, no exponent (0.0123, 1.23, 12.3, 123, 1234).
sig() {
  awk -v v="$1" 'BEGIN { a = v < 0 ? -v : v; d = a >= 100 ? 0 : a >= 10 ? 1 : a >= 1 ? 2 : a >= 0.1 ? 3 : 4
                         printf "%.*f", d, v }'
}
# span NS: a time given in ns, written in ns, µs, ms or s with three significant digits.
span() {
  awk -v v="$1" 'function s(x) { a = x; d = a >= 100 ? 0 : a >= 10 ? 1 : a >= 1 ? 2 : 3; return sprintf("%.*f", d, x) }
    BEGIN { if (v < 1e3) print s(v) " ns"; else if (v < 1e6) print s(v / 1e3) " µs";
            else if (v < 1e9) print s(v / 1e6) " ms"; else print s(v / 1e9) " s" }'
}
# row KEY WHAT LIMIT FIGURE RATIO MARK: one line of figures.tsv (the mark without brackets).
: >"$dir/figures.tsv"
row() {
  local mark=${6#[}
  mark=${mark%]}
  printf "%s\t%s\t%s\t%s\t%s\t%s\n" "$1" "$2" "$3" "$4" "$5" "${mark,,}" >>"$dir/figures.tsv"
}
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
  m=$(mark "$ratio" 1.15)
  printf "  %-8s N=%-5s module %9s us  floor %9s us  ratio %s\n" "$m" "$n" \
    "$(fmt "$(calc "$work/1000")" 2)" "$(fmt "$(calc "$floor/1000")" 2)" "$(fmt "$ratio")"
  if [ "$n" = 1 ]; then
    row live1 "Live delivery, 1 KB record, N = 1" "N parses + one debug line, ratio <= 1.15" \
      "$(span "$work") vs $(span "$floor")" "$(fmt "$ratio" 3)" "$m"
  else
    row "live$n" "Live delivery, N = $n" "as above" "$(span "$work") vs $(span "$floor")" \
      "$(fmt "$ratio" 3)" "$m"
  fi
  printf "%s\t%s\t%s\t%s\n" "$n" "$(calc "$work/1000")" "$(calc "$floor/1000")" "$ratio" \
    >>"$dir/delivery.tsv"
done

echo "DebugPrintW, 10000 characters, against one copy of the text; no limit: the design's count, then"
echo "  format into a heap buffer, with the record's length found by a scan unit by unit"
work=$(value delivery_bench BM_DebugPrintLongRecord work_ns)
floor=$(value delivery_bench BM_DebugPrintLongRecord floor_ns)
ratio=$(value delivery_bench BM_DebugPrintLongRecord ratio)
if need "$work" "$floor" "$ratio"; then
  echo "  [design] $(fmt "$work" 0) ns against one copy $(fmt "$floor" 0) ns: ratio $(fmt "$ratio" 2)"
  row debugprint "\`DebugPrintW\`, 10000 characters" "one copy of the text (no bound)" \
    "$(span "$work") vs $(span "$floor")" "$(sig "$ratio")" design
fi

echo "The debug channel: one finished line to OutputDebugStringW (no limit: the channel is the"
echo "  system's; it is in the floor and in the module's work alike)"
: >"$dir/debug.tsv"
live_work=$(value delivery_bench BM_LiveDelivery work_ns handlers 1)
live_floor=$(value delivery_bench BM_LiveDelivery floor_ns handlers 1)
floor10=$(value delivery_bench BM_LiveDelivery floor_ns handlers 10)
# The line within a delivery: the floor at N = 1 less one parse, a parse being a ninth of what
# the floor grows by from N = 1 to N = 10.
in_delivery=0
[ -n "$live_floor" ] && [ -n "$floor10" ] &&
  in_delivery=$(calc "$live_floor - ($floor10 - $live_floor) / 9")
awk -v v="$in_delivery" 'BEGIN { exit !(v < 0) }' && in_delivery=0
for chars in 256 1024 10000; do
  ns=$(value delivery_bench BM_DebugChannelLine real_time characters "$chars")
  units=$(value delivery_bench BM_DebugChannelLine line_units characters "$chars")
  need "$ns" "$units" || continue
  echo "  [design] a line of $(fmt "$units" 0) units (record of $chars characters): $(span "$ns")"
  printf "%s\t%s\t%s\t%s\t%s\n" "$chars" "$ns" "${live_work:-0}" "${live_floor:-0}" "$in_delivery" \
    >>"$dir/debug.tsv"
  if [ "$chars" = 1024 ] && [ -n "$live_floor" ]; then
    echo "  [design] within a live delivery (the floor at N = 1 less one parse): $(span "$in_delivery")," \
      "$(fmt "$(calc "100*$in_delivery/$live_floor")" 0) % of that floor"
    row debugline "Debug channel, one line of a 1 KB record" \
      "none: the system's call, in floor and work alike" \
      "$(span "$ns") a line alone; $(span "$in_delivery") within a delivery" \
      "$(fmt "$(calc "100*$in_delivery/$live_floor")" 0) % of the floor at N = 1" design
  fi
done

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
  row registration "Registration, 10000 handlers over 1000 types" \
    "same work on plain containers, <= 1.15" "$(span "$reg_ns") per registration" \
    "$(fmt "$reg_ratio" 3)" "$(mark "$reg_ratio" 1.15)"
  row memory "Memory per handler, type of $(fmt "$type_bytes" 0) bytes" \
    "record + own type copy + list slot, <= 1.15" \
    "$(fmt "$bytes" 1) of $(fmt "$least" 0) bytes" "$(fmt "$mem_ratio" 3)" "$(mark "$mem_ratio" 1.15)"
fi

echo "Store, fetch of 50 rows (medians of per-round ratios, the three fetches in turning rounds);"
echo "  limit: ratio to the same sequence on SQLite's C API <= 1.15; the batch ratio is the design's"
store=$(value store_bench BM_FetchRounds store_ms)
batch=$(value store_bench BM_FetchRounds batch_ms)
direct=$(value store_bench BM_FetchRounds direct_ms)
ratio=$(value store_bench BM_FetchRounds ratio)
q1=$(value store_bench BM_FetchRounds ratio_q1)
q3=$(value store_bench BM_FetchRounds ratio_q3)
spread=$(value store_bench BM_FetchRounds ratio_spread_percent)
rounds=$(value store_bench BM_FetchRounds rounds)
batch_ratio=$(value store_bench BM_FetchRounds batch_ratio)
if need "$store" "$batch" "$direct" "$ratio" "$q1" "$q3" "$spread" "$rounds" "$batch_ratio"; then
  m=$(mark "$ratio" 1.15)
  echo "  $m store $(fmt "$store" 1) ms, C API $(fmt "$direct" 1) ms: ratio $(fmt "$ratio" 3)" \
    "(quartiles $(fmt "$q1" 3) to $(fmt "$q3" 3), spread $(fmt "$spread" 0) % of the median, $(fmt "$rounds" 0) rounds)"
  echo "  [design] one transaction $(fmt "$batch" 2) ms: batch ratio $(fmt "$batch_ratio" 1)"
  row store "Store, fetch of 50 rows" "same sequence on SQLite's C API, <= 1.15" \
    "$(sig "$store") ms vs $(sig "$direct") ms" \
    "$(fmt "$ratio" 2) (quartiles $(fmt "$q1" 2) to $(fmt "$q3" 2), $(fmt "$rounds" 0) rounds)" "$m"
  row batch "Store, batch ratio" "one connection, one transaction (no bound)" \
    "$(sig "$store") ms vs $(sig "$batch") ms" "$(sig "$batch_ratio")" design
fi

echo "Stored delivery, insertion to callback, worst case with one watched type; limit: the idle"
echo "  pause (10000 ms) + 1 %"
pause=$(value stored_bench BM_StoredDeliveryWorstCase pause_ms)
work=$(value stored_bench BM_StoredDeliveryWorstCase worst_work_ms)
ratio=$(value stored_bench BM_StoredDeliveryWorstCase worst_ratio)
if need "$pause" "$work" "$ratio"; then
  echo "  $(mark "$ratio" 1.01) pause $(fmt "$pause" 0) ms + work $(fmt "$work" 2) ms: ratio $(fmt "$ratio" 4)"
  calc "($pause + $work) / 1000" >"$dir/stored_worst.tsv"
  row stored "Stored delivery, insertion to callback, worst case" "the idle pause, 10000 ms, + 1 %" \
    "$(fmt "$pause" 0) ms + $(sig "$work") ms" "$(fmt "$ratio" 4)" "$(mark "$ratio" 1.01)"
fi

echo "Drain of a backlog of 200 rows per type; limit: >= 0.9 x the design's 50 rows / (5 s + T x 1 s)"
: >"$dir/drain_rate.tsv"
drain_rates=()
drain_ratios=()
drain_mark="[within]"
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
  drain_rates+=("$(fmt "$rate" 2)")
  drain_ratios+=("$(fmt "$ratio" 2)")
  [ "$(mark "$ratio" 0.9 min)" = "[within]" ] || drain_mark="[OVER]"
done
if [ "${#drain_rates[@]}" -eq 4 ]; then
  lowest=$(printf "%s\n" "${drain_ratios[@]}" | sort -n | head -n1)
  highest=$(printf "%s\n" "${drain_ratios[@]}" | sort -n | tail -n1)
  row drain "Drain of one type's backlog, T types with records" \
    "the design's 50 rows / (5 s + T s), >= 0.9" \
    "$(IFS=/; echo "${drain_rates[*]}" | sed 's|/|, |g') rows/s at T = 1, 2, 4, 8" \
    "$lowest to $highest" "$drain_mark"
fi
# Latency of chosen rows of a backlog: row, first type at T=1, first and last type at T=8.
: >"$dir/drain_latency.tsv"
for row in 1 50 51 100 101 150 151 200; do
  a=$(value drain_bench BM_DrainBacklog "first_row${row}_s" types 1)
  b=$(value drain_bench BM_DrainBacklog "first_row${row}_s" types 8)
  c=$(value drain_bench BM_DrainBacklog "last_row${row}_s" types 8)
  [ -n "$a" ] && [ -n "$b" ] && [ -n "$c" ] && printf "%s\t%s\t%s\t%s\n" "$row" "$a" "$b" "$c" \
    >>"$dir/drain_latency.tsv"
done

echo "Unload, worst of 10; limits: 50 ms while pausing, fetching or scanning, the callback's"
echo "  remainder x 1.15 while delivering"
for state in Pausing Fetching Scanning Delivering; do
  worst=$(value unload_bench "BM_UnloadWhile$state" worst_ms)
  ratio=$(value unload_bench "BM_UnloadWhile$state" worst_ratio)
  need "$worst" "$ratio" || continue
  bound=1
  [ "$state" = Delivering ] && bound=1.15
  m=$(mark "$ratio" "$bound")
  echo "  $m $state: worst $(fmt "$worst" 2) ms, ratio $(fmt "$ratio")"
  case $state in
    Pausing) row unload_pausing "Unload while the poller pauses" "50 ms" \
      "$(sig "$worst") ms worst of 10" "$(fmt "$ratio" 3)" "$m" ;;
    Fetching) row unload_fetching "Unload while the poller fetches (database locked)" "50 ms" \
      "$(sig "$worst") ms worst of 10" "$(fmt "$ratio" 3)" "$m" ;;
    Scanning) row unload_scanning "Unload while the poller scans a million rows of another type" \
      "50 ms" "$(sig "$worst") ms worst of 10" "$(fmt "$ratio" 3)" "$m" ;;
    Delivering) row unload_delivering "Unload while a callback runs (200 ms)" \
      "what is left of the callback, <= 1.15" \
      "$(sig "$worst") ms vs $(sig "$(calc "$worst/$ratio")") ms" "$(fmt "$ratio" 3)" "$m" ;;
  esac
done

echo "Idle, 100 watched types, empty queue; limit: <= 1.15 x (passes x the CPU of one pass's 100"
echo "  empty fetches, timed in the window halfway between two passes)"
window=$(value idle_bench BM_IdleCpu window_s)
cpu=$(value idle_bench BM_IdleCpu cpu_ms)
core=$(value idle_bench BM_IdleCpu core_percent)
passes=$(value idle_bench BM_IdleCpu passes)
pass_cpu=$(value idle_bench BM_IdleCpu pass_cpu_ms)
samples=$(value idle_bench BM_IdleCpu pass_samples)
ratio=$(value idle_bench BM_IdleCpu ratio)
hot=$(value idle_bench BM_IdleCpu hot_pass_cpu_ms)
hot_ratio=$(value idle_bench BM_IdleCpu hot_ratio)
load_cpu=$(value idle_bench BM_IdleCpu load_cpu_ms)
step=$(value idle_bench BM_IdleCpu clock_step_ms)
first_pass=$(value idle_bench BM_IdleCpu first_poller_pass_cpu_ms)
later_pass=$(value idle_bench BM_IdleCpu later_poller_pass_cpu_ms)
if need "$window" "$cpu" "$core" "$passes" "$pass_cpu" "$samples" "$ratio" "$hot" "$hot_ratio" \
  "$load_cpu" "$step" "$first_pass" "$later_pass"; then
  m=$(mark "$ratio" 1.15)
  if awk -v s="$step" 'BEGIN { exit !(s < 1) }'; then
    how="median of $(fmt "$samples" 0)"
  else
    how="mean of $(fmt "$samples" 0): the CPU clocks count in steps of $(fmt "$step" 1) ms"
  fi
  echo "  $m $(fmt "$window" 0) s: $(fmt "$cpu" 1) ms CPU ($(fmt "$core" 3)% of one core)" \
    "in $(fmt "$passes" 0) passes of $(fmt "$pass_cpu" 2) ms ($how): ratio $(fmt "$ratio")"
  echo "  [design] the same fetches back to back before the window: $(fmt "$hot" 2) ms a pass," \
    "which would give $(fmt "$hot_ratio"); the poller's first pass $(fmt "$first_pass" 2) ms, its later" \
    "ones $(fmt "$later_pass" 2) ms (median); Load itself $(fmt "$load_cpu" 2) ms of CPU"
  row idle "Idle, 100 watched types, empty queue" \
    "passes x the CPU of 100 empty fetches, <= 1.15" \
    "$(fmt "$window" 0) s: $(sig "$cpu") ms CPU in $(fmt "$passes" 0) passes of $(sig "$pass_cpu") ms ($(fmt "$core" 3) % of one core)" \
    "$(fmt "$ratio" 3)" "$m"
fi

if [ -e "$flag" ]; then
  rm -f "$flag"
  echo "Some figures are over their limits or missing (marked above)."
  exit 1
fi
echo "Every figure is within its limit."
