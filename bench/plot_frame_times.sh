#!/usr/bin/env bash
# Plays the whole show with --bench on the CPU rasteriser and on OpenGL and draws each
# frame's time over the show's ticks into one PNG, the script's sections named along the
# time axis.
#
#   bench/plot_frame_times.sh [OUT.png [WIDTH HEIGHT [FPS]]]
#       (default bench/frame_times.png 640 480 10)
#
# Runs build-release/demo (cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release &&
# cmake --build build-release) and gnuplot, which it installs (gnuplot-nox) when missing.
# The frame-time files stay next to the PNG (OUT.cpu.txt, OUT.gl.txt): one line per frame,
# "tick frame_ms device_wait_ms". PLOT_ONLY=1 draws them again without running the show.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
demo="${DEMO:-$root/build-release/demo}"
png="${1:-$root/bench/frame_times.png}"
width="${2:-640}" height="${3:-480}" fps="${4:-10}"
script="$root/production/script.txt" # the built-in show
[ -x "$demo" ] || { echo "plot_frame_times.sh: $demo is missing; build the release program first" >&2; exit 1; }

if ! command -v gnuplot >/dev/null; then
    sudo=()
    (( $(id -u) == 0 )) || sudo=(sudo)
    echo "installing gnuplot-nox" >&2
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y gnuplot-nox >&2
fi

base="${png%.png}"
for device in cpu gl; do
    [ -n "${PLOT_ONLY:-}" ] && break
    echo "plot_frame_times.sh: $device, ${width}x$height, $fps frames/s of show" >&2
    "$demo" --bench --device "$device" --fps "$fps" --frame-times "$base.$device.txt" \
        "$width" "$height" 32 x 2>/dev/null | sed -n '/^frames/p;/^frame time/p' >&2
done

# The sections: each "//---- name: ..." heading of the script starts where the first
# playscene or crossfade under it does (its third word is the tick).
sections="$base.sections.txt"
awk '/^\/\/---- [a-z]+:/ { name = $2; sub(":", "", name); pending = 1; next }
     pending && ($1 == "playscene" || $1 == "crossfade") { print $3, name; pending = 0 }' \
    "$script" >"$sections"

# Each frame's wall time and process CPU time and, drawn over them, the median of the 9
# frames around each: on a shared machine single frames jump when another program takes
# the processor; the median keeps what the show costs, the CPU time is steadier still.
for device in cpu gl; do
    awk 'function median(col, i,   m, j, a, b, v) {
             m = 0
             for (j = i - 4; j <= i + 4; j++) if (j >= 0 && j < n) w[m++] = v_[col, j]
             for (a = 1; a < m; a++) { v = w[a]; for (b = a - 1; b >= 0 && w[b] > v; b--) w[b + 1] = w[b]; w[b + 1] = v }
             return w[int(m / 2)]
         }
         !/^#/ { tick[n] = $1; v_[2, n] = $2; v_[4, n] = $4; n++ }
         END { for (i = 0; i < n; i++) print tick[i], v_[2, i], median(2, i), v_[4, i], median(4, i) }' \
        "$base.$device.txt" >"$base.$device.median.txt"
done
top=$(awk '{ if ($3 > top) top = $3; if ($5 > top) top = $5 } END { print int(top * 1.3 + 1) }' \
    "$base".cpu.median.txt "$base".gl.median.txt)

labels=""
while read -r tick name; do
    labels+="set arrow from $tick, graph 0 to $tick, graph 1 nohead dashtype 2 linecolor rgb '#999999'"$'\n'
    labels+="set label \"$name\" at $tick, graph 0.95 offset 0.3, 0 left font ',9'"$'\n'
done <"$sections"

gnuplot <<GP
set terminal pngcairo size 1200, 760 font 'DejaVu Sans,10'
set output '$png'
set multiplot layout 2, 1 title "The show at ${width}x$height, --bench --fps $fps (one frame every $(awk "BEGIN{print 20/$fps}") ticks); thin: each frame, thick: median of 9 frames"
set xrange [0:*]
set autoscale xfixmax
set yrange [0:$top]
set grid ytics
set key top right opaque box
$labels
set ylabel 'frame time (wall), ms'
plot '$base.cpu.median.txt' using 1:2 with lines linewidth 0.5 linecolor rgb '#f4a6a6' notitle, \
     '$base.gl.median.txt' using 1:2 with lines linewidth 0.5 linecolor rgb '#a6c8e6' notitle, \
     '$base.cpu.median.txt' using 1:3 with lines linewidth 2 linecolor rgb '#d62728' title 'CPU device', \
     '$base.gl.median.txt' using 1:3 with lines linewidth 2 linecolor rgb '#1f77b4' title 'OpenGL (llvmpipe)', \
     16.7 with lines dashtype 3 linewidth 1.5 linecolor rgb '#2ca02c' title '16.7 ms (60 Hz)'
set xlabel 'tick (1/20 s)'
set ylabel 'process CPU time per frame, ms'
plot '$base.cpu.median.txt' using 1:4 with lines linewidth 0.5 linecolor rgb '#f4a6a6' notitle, \
     '$base.gl.median.txt' using 1:4 with lines linewidth 0.5 linecolor rgb '#a6c8e6' notitle, \
     '$base.cpu.median.txt' using 1:5 with lines linewidth 2 linecolor rgb '#d62728' title 'CPU device', \
     '$base.gl.median.txt' using 1:5 with lines linewidth 2 linecolor rgb '#1f77b4' title 'OpenGL (llvmpipe)'
unset multiplot
GP
echo "plot_frame_times.sh: wrote $png" >&2
