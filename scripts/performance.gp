# The plot of docs/performance.md: live delivery cost against the number of handlers, the module
# beside its floor, and their ratio. Called by scripts/bench.sh with `data` and `output` set.
set terminal pngcairo size 900,560 font "DejaVu Sans,11"
set output output
set title "Live delivery of a 1 KB record: OnAuditEvent against its floor"
set xlabel "handlers (one of them matching)"
set ylabel "time per record (µs)"
set y2label "module / floor"
set logscale x
set logscale y
set xrange [0.7:1400]
set y2range [0.9:1.3]
set y2tics 0.05
set ytics nomirror
set grid xtics ytics
set key top left
set style data linespoints
plot data using 1:2 title "OnAuditEvent (module)" lw 2 pt 7, \
     data using 1:3 title "floor: N parses and Type reads + one debug line" lw 2 pt 5 dt 2, \
     data using 1:4 axes x1y2 title "ratio (right axis)" lw 1 pt 9 lc rgb "#888888", \
     1.15 axes x1y2 title "bound 1.15" lc rgb "#cc0000" dt 3
