# The debug channel's plot of docs/performance.md: what one debug line costs on each target, and
# what share of a live delivery's floor (one handler) it is. Called by scripts/bench.sh with
# `linux` and `win32` (the targets' debug.tsv: record characters, ns per line, live delivery at
# N = 1 module ns and floor ns, the line within that delivery in ns: the floor less one parse;
# an empty file where a target has no figures) and `output` set.
set terminal pngcairo size 1100,560 font "DejaVu Sans,11"
set output output
set multiplot layout 1,2 title "The debug channel: why absolute times differ while the ratios agree" \
  margins 0.1, 0.97, 0.3, 0.86 spacing 0.1, 0

set title "one line to OutputDebugStringW, in a loop of its own"
set xlabel "record characters in the line"
set ylabel "time per line"
set logscale xy
set xrange [150:16000]
set yrange [5:200000]
set xtics ("256" 256, "1024" 1024, "10000" 10000)
set ytics ("10 ns" 10, "100 ns" 100, "1 µs" 1000, "10 µs" 10000, "100 µs" 100000)
set grid xtics ytics
set key outside below center Left reverse box
label(ns) = ns < 1000 ? sprintf("%.0f ns", ns) : sprintf("%.1f µs", ns / 1000)
plot linux using 1:2 title "Linux (the benchmark's capture: a count)" with linespoints lw 3 pt 7 ps 1.5 lc rgb "#1f5fa8", \
     linux using 1:2:(label($2)) notitle with labels offset 0, 1.2 textcolor rgb "#1f5fa8", \
     win32 using 1:2 title "Wine (the capture + Wine's OutputDebugStringW)" with linespoints lw 3 pt 5 ps 1.5 lc rgb "#c0392b", \
     win32 using 1:2:(label($2)) notitle with labels offset 0, 1.2 textcolor rgb "#c0392b"

set title "live delivery at N = 1: the floor's parts, and the module's work"
unset logscale xy
set xlabel ""
set ylabel "share of the floor (%)"
set xrange [-0.6:1.6]
set yrange [0:150]
set xtics ("Linux" 0, "Windows DLL under Wine" 1)
set ytics 0, 20, 100
set key outside below center Left reverse box maxrows 3
set style fill solid 0.8 border rgb "#333333"
set boxwidth 0.5
# Row 2 of each file is the 1 KB record's line.
plot linux every ::1::1 using (0):(100):(0.5) title "one parse and Type read" with boxes lc rgb "#bbbbbb", \
     win32 every ::1::1 using (1):(100):(0.5) notitle with boxes lc rgb "#bbbbbb", \
     linux every ::1::1 using (0):(100 * $5 / $4):(0.5) title "one debug line (the floor less one parse)" with boxes lc rgb "#e0a040", \
     win32 every ::1::1 using (1):(100 * $5 / $4):(0.5) notitle with boxes lc rgb "#e0a040", \
     linux every ::1::1 using (0):(100 * $3 / $4) title "OnAuditEvent (module)" with points pt 7 ps 2 lc rgb "#1f5fa8", \
     win32 every ::1::1 using (1):(100 * $3 / $4) notitle with points pt 7 ps 2 lc rgb "#1f5fa8", \
     linux every ::1::1 using (0):(100 * $3 / $4):(sprintf("floor %s\nline %s (alone %s)\nmodule %s", label($4), label($5), label($2), label($3))) notitle with labels offset 0, 2.8 font ",10", \
     win32 every ::1::1 using (1):(100 * $3 / $4):(sprintf("floor %s\nline %s (alone %s)\nmodule %s", label($4), label($5), label($2), label($3))) notitle with labels offset 0, 2.8 font ",10"
unset multiplot
