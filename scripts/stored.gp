# The second plot of docs/performance.md: how the poller's pauses set a stored record's latency and
# a type's drain rate. Measured points (bench/stored/drain_bench.cpp: the real poller and store,
# the pauses on a virtual clock) over the design's lines: a pass takes up to 50 rows of a type,
# pauses 1 s after each type that had rows and 5 s at the end of the pass, 10 s after a pass that
# found nothing; the left panel also draws the design's rate with the measured row floor (each
# row at least one floor fetch's share, bench/support/row_floor.h), which the limit uses. Filled symbols are Linux's, hollow ones the Windows DLL's under Wine. Called by
# scripts/bench.sh with `rates_linux`, `rates_win32` (types, measured, design rows/s per type),
# `latencies_linux`, `latencies_win32` (row; first type at T = 1; first and last type at T = 8, in
# s; an empty file where a target has no figures), `idle_linux`, `idle_win32` (worst wait of a row
# put into an idle queue, s; 0 where not measured) and `output` set.
set terminal pngcairo size 1100,620 font "DejaVu Sans,11"
set output output
set multiplot layout 1,2 title "Stored records: what the pauses make of latency and drain rate" \
  margins 0.07, 0.97, 0.3, 0.88 spacing 0.09, 0

set title "drain rate of one type with a backlog"
set xlabel "types with records in the pass (T)"
set ylabel "rows per second, per type"
set xrange [0:9]
set yrange [0:10]
set xtics 1
set grid xtics ytics
set key outside below center box maxrows 6
set samples 200
plot 50.0 / (5 + x) title "the pauses alone: 50 rows / (5 s + T × 1 s)" with lines lw 2 lc rgb "#888888", \
     rates_linux using 1:3 title "design with the row floor, Linux" with linespoints lw 1 dt 2 pt 1 ps 1.2 lc rgb "#1f5fa8", \
     rates_win32 using 1:3 title "design with the row floor, Wine" with linespoints lw 1 dt 2 pt 1 ps 1.2 lc rgb "#c0392b", \
     rates_linux using 1:2 title "measured, Linux" with points pt 7 ps 1.6 lc rgb "#1f5fa8", \
     rates_linux using 1:2:(sprintf("%.2f", $2)) notitle with labels offset 0, 1.2 textcolor rgb "#1f5fa8", \
     rates_win32 using 1:2 title "measured, Windows DLL under Wine" with points pt 6 ps 2.2 lw 2 lc rgb "#c0392b", \
     rates_win32 using 1:2:(sprintf("%.2f", $2)) notitle with labels offset 0, -1.3 textcolor rgb "#c0392b"

set title "latency of the k-th row of a backlog (all queued at 0 s)"
set xlabel "row k of its type's backlog"
set ylabel "seconds from insertion to handler"
set xrange [0:200.5]
set yrange [0:64]
set xtics 50
set key outside below center Left reverse box font ",10" maxrows 4 width -4
set label 2 "filled: Linux; hollow: the Windows DLL under Wine" at graph 0.02, graph 0.95 font ",10"
step(k, t, j) = floor((k - 1) / 50.0) * (5 + t) + j
set samples 1000
plot step(x, 1, 0) title "design, T = 1" with lines lw 2 lc rgb "#7fb0e0", \
     step(x, 8, 0) title "design, T = 8, first type" with lines lw 2 lc rgb "#e09a7f", \
     step(x, 8, 7) title "design, T = 8, last type (7 s later)" with lines lw 2 dt 2 lc rgb "#a0a0a0", \
     latencies_linux using 1:2 title "measured, T = 1" with points pt 7 ps 1.3 lc rgb "#1f5fa8", \
     latencies_linux using 1:3 title "measured, T = 8, first type" with points pt 5 ps 1.3 lc rgb "#c0392b", \
     latencies_linux using 1:4 title "measured, T = 8, last type" with points pt 9 ps 1.3 lc rgb "#555555", \
     latencies_win32 using 1:2 notitle with points pt 6 ps 2 lw 2 lc rgb "#1f5fa8", \
     latencies_win32 using 1:3 notitle with points pt 4 ps 2 lw 2 lc rgb "#c0392b", \
     latencies_win32 using 1:4 notitle with points pt 8 ps 2 lw 2 lc rgb "#555555", \
     idle_linux title sprintf("a row into an idle queue, worst: %.3f s (Linux), %.3f s (Wine)", \
       idle_linux, idle_win32) with lines lw 2 dt 3 lc rgb "#cc6600"
unset multiplot
