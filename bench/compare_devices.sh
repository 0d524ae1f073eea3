#!/usr/bin/env bash
# Plays the whole show with --bench on the CPU rasteriser and on OpenGL, alternately, and
# prints one line per run and the median of each device's figures.
#
#   bench/compare_devices.sh [WIDTH HEIGHT [FPS [ROUNDS]]]     (default 640 480 10 2)
#
# Runs build-release/demo; build it first (cmake -S . -B build-release
# -DCMAKE_BUILD_TYPE=Release && cmake --build build-release). The machine
# should be otherwise idle: the figures are wall-clock frame times.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
demo="$root/build-release/demo"
width="${1:-640}" height="${2:-480}" fps="${3:-10}" rounds="${4:-2}"
[ -x "$demo" ] || { echo "compare_devices.sh: $demo is missing; build the release program first" >&2; exit 1; }

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
for round in $(seq "$rounds"); do
    for device in cpu gl; do
        "$demo" --bench-json --device "$device" --fps "$fps" "$width" "$height" 32 x \
            2>/dev/null >"$out/$device.$round.json"
        python3 - "$device" "$round" "$out/$device.$round.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[3]))
f = r["frame_ms"]
print(f"{sys.argv[1]:>3} run {sys.argv[2]}: {r['mean_fps']:7.1f} frames/s, frame median {f['median']:.2f} ms, "
      f"95th {f['p95']:.2f}, 99th {f['p99']:.2f}, process CPU {r['cpu_ms']['process']:.2f} ms/frame")
PY
    done
done
python3 - "$out" "$width" "$height" "$fps" <<'PY'
import glob, json, statistics, sys
out, w, h, fps = sys.argv[1:]
med = {}
for device in ("cpu", "gl"):
    runs = [json.load(open(p)) for p in sorted(glob.glob(f"{out}/{device}.*.json"))]
    med[device] = {k: statistics.median(v) for k, v in {
        "fps": [r["mean_fps"] for r in runs],
        "median": [r["frame_ms"]["median"] for r in runs],
        "p99": [r["frame_ms"]["p99"] for r in runs]}.items()}
    m = med[device]
    print(f"median {device:>3}, {w}x{h}, {fps} frames/s of show: {m['fps']:.1f} frames/s, "
          f"median frame {m['median']:.2f} ms, 99th {m['p99']:.2f} ms")
print(f"cpu / gl frames per second: {med['cpu']['fps'] / med['gl']['fps']:.2f}")
PY
