# The growth plot of docs/performance.md: what a registration and what a poller pass cost against
# the number of types, on both targets, log-log. Top panel: the time a registration takes when N
# distinct types are registered (flat is O(1) a registration). Bottom panel: the time of one pass
# over N watched types, the queue empty and behind 100000 rows of another type (flat is O(1) in
# the types). Called by scripts/bench.sh with `linux` and `win32` (the targets' growth.tsv: N,
# ns a registration, µs a pass empty, µs a pass behind rows; "?" where a family has no run at
# that N; an empty file where a target has no figures) and `output` set.
set terminal pngcairo size 900,800 font "DejaVu Sans,11"
set output output
set datafile missing "?"
set multiplot layout 2,1 title "How registration and a pass grow with the number of types" \
  margins 0.12, 0.95, 0.08, 0.9 spacing 0, 0.1

set logscale xy
set xrange [5:200000]
set xtics ("10" 10, "100" 100, "1000" 1000, "10^4" 10000, "10^5" 100000)
set format y "%g"
set grid xtics ytics mytics
set key top left box opaque

set title "a registration among N distinct types (flat: O(1) a registration)"
set ylabel "µs a registration"
plot linux using 1:($2 / 1e3) title "Linux" with linespoints lw 3 pt 7 ps 1.5 lc rgb "#1f5fa8", \
     win32 using 1:($2 / 1e3) title "Windows DLL under Wine" with linespoints lw 3 pt 5 ps 1.5 lc rgb "#c0392b"

set title "one pass over N watched types (flat: O(1) in the types)"
set xlabel "distinct types (registered, or watched)"
set ylabel "ms a pass"
plot linux using 1:($3 / 1e3) title "Linux, empty queue" with linespoints lw 3 pt 7 ps 1.5 lc rgb "#1f5fa8", \
     linux using 1:($4 / 1e3) title "Linux, behind 100000 rows" with linespoints lw 2 dt 2 pt 6 ps 1.5 lc rgb "#1f5fa8", \
     win32 using 1:($3 / 1e3) title "Wine, empty queue" with linespoints lw 3 pt 5 ps 1.5 lc rgb "#c0392b", \
     win32 using 1:($4 / 1e3) title "Wine, behind 100000 rows" with linespoints lw 2 dt 2 pt 4 ps 1.5 lc rgb "#c0392b"
unset multiplot
