# The plot of docs/performance.md: live delivery of a 1 KB record against its floor on both
# targets. Top panel, the message: the ratio module / floor against the number of handlers, with
# its bound 1.15, on a linear axis. Bottom panel: the absolute times, for scale. Called by
# scripts/bench.sh with `linux` and `win32` (the targets' delivery.tsv: handlers, module us,
# floor us, ratio; an empty file where a target has no figures) and `output` set.
set terminal pngcairo size 900,800 font "DejaVu Sans,11"
set output output
set multiplot layout 2,1 title "Live delivery of a 1 KB record: OnAuditEvent against its floor" \
  margins 0.1, 0.95, 0.08, 0.9 spacing 0, 0.1

set logscale x
set xrange [0.7:14000]
set xtics ("1" 1, "10" 10, "100" 100, "1000" 1000, "10^4" 10000)
set grid xtics ytics
set key top right box opaque

set title "module / floor (the floor: N parses and Type reads + one debug line)"
set ylabel "ratio"
set yrange [0.9:1.3]
set ytics 0.05
set format y "%.2f"
set label 1 "bound 1.15" at 1500, 1.163 textcolor rgb "#cc0000"
plot linux using 1:4 title "Linux" with linespoints lw 3 pt 7 ps 1.5 lc rgb "#1f5fa8", \
     linux using 1:4:(sprintf("%.2f", $4)) notitle with labels offset 0, 1.2 textcolor rgb "#1f5fa8", \
     win32 using 1:4 title "Windows DLL under Wine" with linespoints lw 3 pt 5 ps 1.5 lc rgb "#c0392b", \
     win32 using 1:4:(sprintf("%.2f", $4)) notitle with labels offset 0, -1.2 textcolor rgb "#c0392b", \
     1.15 title "bound" with lines lw 2 dt 2 lc rgb "#cc0000"
unset label 1

set title "absolute time per record (module and floor lie close: the parses and the debug line are nearly all of it)"
set xlabel "handlers (one of them matching)"
set ylabel "µs per record"
set logscale y
set autoscale y
set ytics auto
set format y "%g"
set key top left
plot linux using 1:3 title "Linux, floor" with linespoints lw 6 pt 5 ps 1.8 lc rgb "#bbbbbb", \
     linux using 1:2 title "Linux, OnAuditEvent" with linespoints lw 2 pt 7 ps 0.9 lc rgb "#1f5fa8", \
     win32 using 1:3 title "Wine, floor" with linespoints lw 6 pt 5 ps 1.8 lc rgb "#f0c0b0", \
     win32 using 1:2 title "Wine, OnAuditEvent" with linespoints lw 2 pt 7 ps 0.9 lc rgb "#c0392b"
unset multiplot
