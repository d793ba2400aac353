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
# The poller's pauses, read where they are set (auditqueue/pause_kind.h), in ms and in s.
pause_ms() { sed -n "/PauseKind::$1:/{n;s/.*return \([0-9]*\);.*/\1/p;}" "$qor_root/auditqueue/pause_kind.h"; }
after_type_ms=$(pause_ms AfterType)
busy_pass_ms=$(pause_ms AfterBusyPass)
idle_pass_ms=$(pause_ms AfterIdlePass)
[ -n "$after_type_ms" ] && [ -n "$busy_pass_ms" ] && [ -n "$idle_pass_ms" ] || {
  echo "bench-report: the pause lengths were not found in auditqueue/pause_kind.h" >&2
  exit 1
}
after_type_s=$((after_type_ms / 1000))
busy_pass_s=$((busy_pass_ms / 1000))
# mark and need run in command substitutions, so a figure over its limit or missing is noted in a
# file rather than in a variable.
flag="$dir/summary.failed"
rm -f "$flag"

# The figures and their limits, one a line, each limit written here and nowhere else: the key
# (figures.tsv's first column), the program whose JSON holds it, the benchmark family (the run
# name up to the first '/'), the run within the family (COUNTER=VALUE where the family has several
# runs, else -), the counter, the limit, its direction (max: the figure is at most the limit; min:
# at least; design: the design sets the figure and no limit bounds it; decade: how a family's
# cost grows, see growth() below, at most the limit) and the label of the figure in the summary
# and the docs' tables. A growth's counter names its target: per_n, O(N) (the cost an item is
# bounded); per_run, O(1) (the cost of a run is bounded).
limits=$(
  cat <<'TABLE'
live1	delivery_bench	BM_LiveDelivery	handlers=1	ratio	1.15	max	Live delivery, 1 KB record, N = 1
live10	delivery_bench	BM_LiveDelivery	handlers=10	ratio	1.15	max	Live delivery, N = 10
live100	delivery_bench	BM_LiveDelivery	handlers=100	ratio	1.15	max	Live delivery, N = 100
live1000	delivery_bench	BM_LiveDelivery	handlers=1000	ratio	1.15	max	Live delivery, N = 1000
live10000	delivery_bench	BM_LiveDelivery	handlers=10000	ratio	1.15	max	Live delivery, N = 10000
debugprint	delivery_bench	BM_DebugPrintLongRecord	-	ratio	-	design	`DebugPrintW`, 10000 characters
debugline	delivery_bench	BM_DebugChannelLine	characters=1024	real_time	-	design	Debug channel, one line of a 1 KB record
registration	registration_bench	BM_Register10000Over1000Types	-	ratio	1.15	max	Registration, 10000 handlers over 1000 types
memory	registration_bench	BM_Register10000Over1000Types	-	memory_ratio	1.15	max	Memory per handler
store	store_bench	BM_FetchRounds	-	ratio	1.10	max	Store, fetch of 50 rows
batch	store_bench	BM_FetchRounds	-	batch_ratio	-	design	Store, batch ratio
stored	stored_bench	BM_StoredDeliveryWorstCase	-	worst_ratio	1.01	max	Stored delivery, insertion to callback, worst case
drain1	drain_bench	BM_DrainBacklog	types=1	rate_ratio	0.95	min	Drain, T = 1
drain2	drain_bench	BM_DrainBacklog	types=2	rate_ratio	0.95	min	Drain, T = 2
drain4	drain_bench	BM_DrainBacklog	types=4	rate_ratio	0.95	min	Drain, T = 4
drain8	drain_bench	BM_DrainBacklog	types=8	rate_ratio	0.95	min	Drain, T = 8
unload_pausing	unload_bench	BM_UnloadWhilePausing	-	worst_ratio	1	max	Unload while the poller pauses
unload_fetching	unload_bench	BM_UnloadWhileFetching	-	worst_ratio	1	max	Unload while the poller fetches (database locked)
unload_scanning	unload_bench	BM_UnloadWhileScanning	-	worst_ratio	1	max	Unload while the poller scans a million rows of another type
unload_delivering	unload_bench	BM_UnloadWhileDelivering	-	worst_ratio	1.15	max	Unload while a callback runs (200 ms)
idle1	idle_bench	BM_IdleCpu	types=1	ratio	1.5	max	Idle, 1 watched type, empty queue
idle100	idle_bench	BM_IdleCpu	types=100	ratio	1.5	max	Idle, 100 watched types, empty queue
idle10000	idle_bench	BM_IdleCpu	types=10000	ratio	1.5	max	Idle, 10000 watched types, empty queue
grow_registration	registration_bench	BM_RegistrationGrowth	-	per_n	3	decade	N registrations of N distinct types (10 to 100000)
grow_load	load_bench	BM_LoadGrowth	-	per_n	3	decade	Load after N handlers of N distinct types (10 to 100000)
grow_pass_empty	pass_bench	BM_PassEmpty	-	per_run	3	decade	A pass over N watched types, empty queue (10 to 10000)
grow_pass_rows	pass_bench	BM_PassBehindRows	-	per_run	3	decade	A pass over N watched types, behind 100000 rows of another type (10 to 10000)
grow_delivery	delivery_bench	BM_LiveDelivery	-	per_n	3	decade	Live delivery to N handlers (1 to 10000)
TABLE
)

# entry KEY COLUMN: one column of KEY's line of the table (1 program, 2 family, 3 run, 4 counter,
# 5 limit, 6 direction, 7 label).
entry() {
  awk -F'\t' -v key="$1" -v column="$2" '$1 == key { print $(column + 1); found = 1 }
    END { if (!found) { print "bench-report.sh: no figure " key > "/dev/stderr"; exit 1 } }' \
    <<<"$limits"
}
limit() { entry "$1" 5; }
label() { entry "$1" 7; }
# bound KEY: the limit as the summary writes it ("<= 1.15", ">= 0.9", "no bound").
bound() {
  case $(entry "$1" 6) in
    max) echo "<= $(limit "$1")" ;;
    min) echo ">= $(limit "$1")" ;;
    decade) echo "<= $(limit "$1") a decade" ;;
    *) echo "no bound" ;;
  esac
}

# value FILE FAMILY COUNTER [KEY VALUE]: the counter of the family's run (its median aggregate
# where the run had repetitions) whose counter KEY equals VALUE; empty when there is none.
# The fit of a family's complexity is read from its BigO aggregate (big_o, cpu_coefficient) and
# its RMS aggregate (rms).
value() {
  local aggregate=median
  case $3 in
    big_o | cpu_coefficient | real_coefficient) aggregate=BigO ;;
    rms) aggregate=RMS ;;
  esac
  jq -r --arg family "$2" --arg field "$3" --arg key "${4:-}" --arg want "${5:-}" \
    --arg aggregate "$aggregate" '
    [.benchmarks[]
     | select((.run_name | split("/")[0]) == $family)
     | select((.aggregate_name // "median") == $aggregate)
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

# figure KEY [COUNTER]: the table's counter of KEY's run, or another COUNTER of the same run.
figure() {
  local run key="" want=""
  run=$(entry "$1" 3)
  if [[ $run != - ]]; then
    key=${run%%=*}
    want=${run#*=}
  fi
  value "$(entry "$1" 1)" "$(entry "$1" 2)" "${2:-$(entry "$1" 4)}" "$key" "$want"
}
# check KEY [VALUE]: KEY's figure (or VALUE) marked against its limit, in the table's direction.
check() {
  local v=${2-$(figure "$1")}
  case $(entry "$1" 6) in
    max) mark "$v" "$(limit "$1")" ;;
    min) mark "$v" "$(limit "$1")" min ;;
    decade) mark "$v" "$(limit "$1")" ;;
    *) echo "[design]" ;;
  esac
}

echo "Live delivery, 1 KB record, one handler of N matching; limit: ratio to the floor (N parses"
echo "  and one debug line) $(bound live1)"
: >"$dir/delivery.tsv"
for n in 1 10 100 1000 10000; do
  work=$(figure "live$n" work_ns)
  floor=$(figure "live$n" floor_ns)
  ratio=$(figure "live$n")
  need "$work" "$floor" "$ratio" || continue
  m=$(check "live$n" "$ratio")
  printf "  %-8s N=%-5s module %9s us  floor %9s us  ratio %s\n" "$m" "$n" \
    "$(fmt "$(calc "$work/1000")" 2)" "$(fmt "$(calc "$floor/1000")" 2)" "$(fmt "$ratio")"
  row "live$n" "$(label "live$n")" "N parses + one debug line, $(bound "live$n")" \
    "$(span "$work") vs $(span "$floor")" "$(fmt "$ratio" 3)" "$m"
  printf "%s\t%s\t%s\t%s\n" "$n" "$(calc "$work/1000")" "$(calc "$floor/1000")" "$ratio" \
    >>"$dir/delivery.tsv"
done

echo "DebugPrintW, 10000 characters, against one copy of the text; no limit: the design's count, then"
echo "  format into a heap buffer, with the record's length found by a scan unit by unit"
work=$(figure debugprint work_ns)
floor=$(figure debugprint floor_ns)
ratio=$(figure debugprint)
if need "$work" "$floor" "$ratio"; then
  echo "  $(check debugprint) $(fmt "$work" 0) ns against one copy $(fmt "$floor" 0) ns: ratio $(fmt "$ratio" 2)"
  row debugprint "$(label debugprint)" "one copy of the text ($(bound debugprint))" \
    "$(span "$work") vs $(span "$floor")" "$(sig "$ratio")" "$(check debugprint)"
fi

echo "The debug channel: one finished line to OutputDebugStringW (no limit: the channel is the"
echo "  system's; it is in the floor and in the module's work alike)"
: >"$dir/debug.tsv"
live_work=$(figure live1 work_ns)
live_floor=$(figure live1 floor_ns)
floor10=$(figure live10 floor_ns)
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
    row debugline "$(label debugline)" \
      "none: the system's call, in floor and work alike" \
      "$(span "$ns") a line alone; $(span "$in_delivery") within a delivery" \
      "$(fmt "$(calc "100*$in_delivery/$live_floor")" 0) % of the floor at N = 1" "$(check debugline)"
  fi
done

echo "Registration, 10000 handlers over 1000 types; limits: ratio to plain containers $(bound registration),"
echo "  memory per handler $(bound memory) x (record + own type copy + list slot)"
reg_ns=$(figure registration registration_ns)
reg_ratio=$(figure registration)
bytes=$(figure memory handler_bytes)
type_bytes=$(figure memory type_bytes)
least=$(figure memory handler_least_bytes)
mem_ratio=$(figure memory)
if need "$reg_ns" "$reg_ratio" "$bytes" "$type_bytes" "$least" "$mem_ratio"; then
  m=$(check registration "$reg_ratio")
  mm=$(check memory "$mem_ratio")
  echo "  $m $(fmt "$reg_ns" 0) ns per registration: ratio $(fmt "$reg_ratio")"
  echo "  $mm $(fmt "$bytes" 1) bytes per handler for a type of $(fmt "$type_bytes" 0)" \
    "bytes, least $(fmt "$least" 0) bytes: ratio $(fmt "$mem_ratio")"
  row registration "$(label registration)" "same work on plain containers, $(bound registration)" \
    "$(span "$reg_ns") per registration" "$(fmt "$reg_ratio" 3)" "$m"
  row memory "$(label memory), type of $(fmt "$type_bytes" 0) bytes" \
    "record + own type copy + list slot, $(bound memory)" \
    "$(fmt "$bytes" 1) of $(fmt "$least" 0) bytes" "$(fmt "$mem_ratio" 3)" "$mm"
fi

echo "Store, fetch of 50 rows (medians of per-round ratios, the three fetches in turning rounds);"
echo "  limit: ratio to the floor (one connection; per row begin immediate, delete returning,"
echo "  commit) $(bound store); the batch ratio (one transaction for the 50) is the design's"
store=$(figure store store_ms)
batch=$(figure store batch_ms)
floor=$(figure store floor_ms)
ratio=$(figure store)
q1=$(figure store ratio_q1)
q3=$(figure store ratio_q3)
spread=$(figure store ratio_spread_percent)
rounds=$(figure store rounds)
batch_ratio=$(figure batch)
if need "$store" "$batch" "$floor" "$ratio" "$q1" "$q3" "$spread" "$rounds" "$batch_ratio"; then
  m=$(check store "$ratio")
  echo "  $m store $(fmt "$store" 1) ms, floor $(fmt "$floor" 1) ms: ratio $(fmt "$ratio" 3)" \
    "(quartiles $(fmt "$q1" 3) to $(fmt "$q3" 3), spread $(fmt "$spread" 0) % of the median, $(fmt "$rounds" 0) rounds)"
  echo "  $(check batch) one transaction $(fmt "$batch" 2) ms: batch ratio $(fmt "$batch_ratio" 1)"
  row store "$(label store)" "one connection; per row begin immediate, delete returning, commit; $(bound store)" \
    "$(sig "$store") ms vs $(sig "$floor") ms" \
    "$(fmt "$ratio" 2) (quartiles $(fmt "$q1" 2) to $(fmt "$q3" 2), $(fmt "$rounds" 0) rounds)" "$m"
  row batch "$(label batch)" "one connection, one transaction ($(bound batch))" \
    "$(sig "$store") ms vs $(sig "$batch") ms" "$(sig "$batch_ratio")" "$(check batch)"
fi

echo "Stored delivery, insertion to callback, worst case with one watched type; limit: the idle"
echo "  pause ($idle_pass_ms ms) x $(limit stored)"
pause=$(figure stored pause_ms)
work=$(figure stored worst_work_ms)
ratio=$(figure stored)
if need "$pause" "$work" "$ratio"; then
  m=$(check stored "$ratio")
  echo "  $m pause $(fmt "$pause" 0) ms + work $(fmt "$work" 2) ms: ratio $(fmt "$ratio" 4)"
  calc "($pause + $work) / 1000" >"$dir/stored_worst.tsv"
  row stored "$(label stored)" "the idle pause, $idle_pass_ms ms, $(bound stored)" \
    "$(fmt "$pause" 0) ms + $(sig "$work") ms" "$(fmt "$ratio" 4)" "$m"
fi

echo "Drain of a backlog of 200 rows per type; limit: $(bound drain1) x the design's 50 rows / ($busy_pass_s s + T x"
echo "  ($after_type_s s + 50 x the row floor, measured on the same file))"
: >"$dir/drain_rate.tsv"
drain_rates=()
drain_ratios=()
drain_mark="[within]"
for t in 1 2 4 8; do
  rate=$(figure "drain$t" rate_per_type)
  design=$(figure "drain$t" design_rate_per_type)
  ratio=$(figure "drain$t")
  excess=$(figure "drain$t" worst_excess_s)
  row_ms=$(figure "drain$t" row_floor_ms)
  need "$rate" "$design" "$ratio" "$excess" "$row_ms" || continue
  m=$(check "drain$t" "$ratio")
  printf "  %-8s T=%s  %s rows/s per type (design %s, row floor %s ms): ratio %s; latest row %s s behind the design\n" \
    "$m" "$t" "$(fmt "$rate" 2)" "$(fmt "$design" 2)" "$(fmt "$row_ms" 2)" "$(fmt "$ratio")" "$(fmt "$excess" 2)"
  printf "%s\t%s\t%s\n" "$t" "$rate" "$design" >>"$dir/drain_rate.tsv"
  drain_rates+=("$(fmt "$rate" 2)")
  drain_ratios+=("$(fmt "$ratio" 2)")
  [ "$m" = "[within]" ] || drain_mark="[OVER]"
done
if [ "${#drain_rates[@]}" -eq 4 ]; then
  lowest=$(printf "%s\n" "${drain_ratios[@]}" | sort -n | head -n1)
  highest=$(printf "%s\n" "${drain_ratios[@]}" | sort -n | tail -n1)
  row drain "Drain of one type's backlog, T types with records" \
    "the design's 50 rows / ($busy_pass_s s + T x ($after_type_s s + 50 row floors)), $(bound drain1)" \
    "$(IFS=/; echo "${drain_rates[*]}" | sed 's|/|, |g') rows/s at T = 1, 2, 4, 8" \
    "$lowest to $highest" "$drain_mark"
fi
# Latency of chosen rows of a backlog: row, first type at T=1, first and last type at T=8.
: >"$dir/drain_latency.tsv"
for row in 1 50 51 100 101 150 151 200; do
  a=$(figure drain1 "first_row${row}_s")
  b=$(figure drain8 "first_row${row}_s")
  c=$(figure drain8 "last_row${row}_s")
  [ -n "$a" ] && [ -n "$b" ] && [ -n "$c" ] && printf "%s\t%s\t%s\t%s\n" "$row" "$a" "$b" "$c" \
    >>"$dir/drain_latency.tsv"
done

echo "Unload, worst of 10; limits: 50 ms x $(limit unload_pausing) while pausing, fetching or scanning,"
echo "  the callback's remainder x $(limit unload_delivering) while delivering"
for state in pausing fetching scanning delivering; do
  key=unload_$state
  worst=$(figure "$key" worst_ms)
  ratio=$(figure "$key")
  need "$worst" "$ratio" || continue
  m=$(check "$key" "$ratio")
  echo "  $m $state: worst $(fmt "$worst" 2) ms, ratio $(fmt "$ratio")"
  if [ "$state" = delivering ]; then
    row "$key" "$(label "$key")" "what is left of the callback, $(bound "$key")" \
      "$(sig "$worst") ms vs $(sig "$(calc "$worst/$ratio")") ms" "$(fmt "$ratio" 3)" "$m"
  else
    row "$key" "$(label "$key")" "50 ms, $(bound "$key")" "$(sig "$worst") ms worst of 10" \
      "$(fmt "$ratio" 3)" "$m"
  fi
done

echo "Idle, T watched types, empty queue; limit: a later pass of the poller $(bound idle1) x one connection"
echo "  and one query made after a pause, as a pass is (both the median, timed halfway between passes)"
for t in 1 100 10000; do
  key=idle$t
  window=$(figure "$key" window_s)
  cpu=$(figure "$key" cpu_ms)
  core=$(figure "$key" core_percent)
  passes=$(figure "$key" later_passes)
  pass_cpu=$(figure "$key" pass_cpu_ms)
  floor_cpu=$(figure "$key" floor_cpu_ms)
  ratio=$(figure "$key")
  load_cpu=$(figure "$key" load_cpu_ms)
  first_pass=$(figure "$key" first_pass_cpu_ms)
  warm=$(figure "$key" warm_floor_cpu_ms)
  reading=$(figure "$key" clock_reading_ms)
  need "$window" "$cpu" "$core" "$passes" "$pass_cpu" "$floor_cpu" "$ratio" "$load_cpu" \
    "$first_pass" "$warm" "$reading" || continue
  m=$(check "$key" "$ratio")
  echo "  $m T=$t: $(fmt "$pass_cpu" 3) ms a pass (median of $(fmt "$passes" 0)) against" \
    "$(fmt "$floor_cpu" 3) ms: ratio $(fmt "$ratio")"
  echo "  [design] T=$t, $(fmt "$window" 0) s: $(fmt "$cpu" 1) ms CPU ($(fmt "$core" 3)% of one core);" \
    "the first pass $(fmt "$first_pass" 2) ms; the floor back to back $(fmt "$warm" 3) ms;" \
    "Load itself $(fmt "$load_cpu" 2) ms; a clock reading $(fmt "$reading" 3) ms"
  row "$key" "$(label "$key")" "one connection and one query after a pause, $(bound "$key")" \
    "$(sig "$pass_cpu") ms a pass vs $(sig "$floor_cpu") ms (first pass $(sig "$first_pass") ms; $(fmt "$core" 3) % of one core over $(fmt "$window" 0) s)" \
    "$(fmt "$ratio" 3)" "$m"
done

# growth KEY: how KEY's family grows from each N to the next, as "worst from to fitted rms": the
# worst growth of the cost an item (per_n: the run's time over N) or of the cost of a run
# (per_run: the run's time) over one decade of N, taken to a decade as (t2/t1)^(1/lg(N2/N1)),
# with the N of the two runs it lies between; then Google Benchmark's own fit (Complexity()),
# for comparison. The time is the one the fit uses: the thread's CPU time, or the manual time of
# a family that sets its own; the median of a family's repetitions where it has them.
#
# Why the worst decade and not the fitted order: a cost that is bounded an item still grows a
# little with N once the data leave the caches (a hash set of 100000 types is far from the L2),
# and Google Benchmark's least-squares choice among its orders then says O(N lg N) or O(N^2) of
# a total that is linear with a per-item cost of 0.5 to 1.3 us. The decade's growth reads that as
# what it is, 1.2 to 2.6 a decade once, while a cost that truly grows an order faster grows ten
# times every decade (O(N^2) of O(N), O(N) of O(1)), and O(N^1.5) 3.2 times: a limit of 3 a
# decade takes in the caches' step and fails every order from N^1.48 up.
growth() {
  local per
  per=$(entry "$1" 4)
  jq -r '[.benchmarks[]
      | select((.run_name | split("/")[0]) == $family)
      | select(.run_type == "iteration" or .aggregate_name == "median")
      | select(.error_occurred != true)
      | {n: (.types // .handlers), median: (.aggregate_name == "median"),
         t: ((if (.name | test("manual_time")) then .real_time else .cpu_time end)
             * ({"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[.time_unit]))}]
    | group_by(.n)[] | (map(select(.median)) + .)[0] | "\(.n) \(.t)"' \
    --arg family "$(entry "$1" 2)" "$dir/$(entry "$1" 1).json" 2>/dev/null |
    sort -n | awk -v per="$per" '
      { n[++k] = $1; t[k] = per == "per_n" ? $2 / $1 : $2 }
      END { worst = ""
            for (i = 2; i <= k; i++) { if (n[i] <= n[i - 1] || t[i - 1] <= 0) continue
              g = exp(log(t[i] / t[i - 1]) / (log(n[i] / n[i - 1]) / log(10)))
              if (worst == "" || g > worst) { worst = g; from = n[i - 1]; to = n[i] } }
            if (worst != "") printf "%.3f %s %s\n", worst, from, to }'
}

echo "How each cost grows: the worst growth over one decade of N of the cost an item (target"
echo "  O(N)) or of a run (target O(1)), against $(bound grow_registration); Google Benchmark's"
echo "  fitted order (Complexity()) beside, for comparison"
: >"$dir/orders.tsv"
for key in grow_registration grow_load grow_pass_empty grow_pass_rows grow_delivery; do
  fitted=$(value "$(entry "$key" 1)" "$(entry "$key" 2)" big_o)
  rms=$(value "$(entry "$key" 1)" "$(entry "$key" 2)" rms)
  read -r worst from to <<<"$(growth "$key")" || true
  m=$(check "$key" "${worst:-}")
  if [[ $(entry "$key" 4) == per_n ]]; then target="O(N)"; what="an item"; else target="O(1)"; what="a run"; fi
  if [[ -n ${worst:-} ]]; then
    echo "  $m $(label "$key"): the cost $what grows at worst $(fmt "$worst" 2) times a decade" \
      "(from N = $from to $to), target $target; fitted O(${fitted//[()]/}) (rms $(fmt "$(calc "100*${rms:-0}")" 0) %)"
  else
    echo "  $m $(label "$key"): no runs to compare"
  fi
  printf "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n" "$key" "$(label "$key")" "$target, $(bound "$key")" \
    "O(${fitted//[()]/})" "$(fmt "$(calc "100*${rms:-0}")" 0)" \
    "$(echo "${m//[\[\]]/}" | tr '[:upper:]' '[:lower:]')" "$(fmt "${worst:-0}" 2)" "${from:-?} to ${to:-?}" \
    >>"$dir/orders.tsv"
  worst="" from="" to=""
done
# The plot's data: N, ns a registration, µs of a pass (empty queue, behind rows); empty where a
# family has no run at that N.
runs() {  # runs PROGRAM FAMILY: "N time-in-ns" of the family's runs
  jq -r --arg family "$2" '.benchmarks[] | select((.run_name | split("/")[0]) == $family)
    | select(.run_type == "iteration" and (.aggregate_name // "") == "")
    | "\(.run_name | split("/")[1] | split(":")[1]) \(.real_time * ({"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[.time_unit]))"' \
    "$dir/$1.json" 2>/dev/null || true
}
{
  runs registration_bench BM_RegistrationGrowth | awk '{ print "r", $1, $2 / $1 }'
  runs pass_bench BM_PassEmpty | awk '{ print "e", $1, $2 / 1e3 }'
  runs pass_bench BM_PassBehindRows | awk '{ print "b", $1, $2 / 1e3 }'
} | awk '{ n[$2] = 1; v[$1, $2] = $3 }
  END { for (k in n) printf "%s\t%s\t%s\t%s\n", k, ((("r", k) in v) ? v["r", k] : "?"),
                               ((("e", k) in v) ? v["e", k] : "?"), ((("b", k) in v) ? v["b", k] : "?") }' |
  sort -n >"$dir/growth.tsv"

if [ -e "$flag" ]; then
  rm -f "$flag"
  echo "Some figures are over their limits or missing (marked above)."
  exit 1
fi
echo "Every figure is within its limit."
