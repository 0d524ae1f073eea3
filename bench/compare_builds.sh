#!/usr/bin/env bash
# Compares the CPU work of two builds of the program on the CPU device: both play the
# same stretch of the show at once, each pinned to its own processor, and they swap
# processors every round. Whatever else the machine does then slows both alike, so
# the ratio of their process CPU per frame holds still where runs one after the other
# drift by a fifth. Each program draws with all its threads on its one processor, so
# this measures work, not how well the threads share two processors.
#
#   bench/compare_builds.sh BEFORE AFTER [FROM TO [FPS [ROUNDS [WIDTH HEIGHT]]]]
#
# BEFORE and AFTER are demo programs, each with the production/ folder next to it (copy
# a build's demo and production/ aside, or point at two build folders); defaults: ticks
# 2400 to 4800, 5 frames/s, 4 rounds, 640x480. Prints each round and the mean ratio
# AFTER / BEFORE, and the main thread's time inside device calls ("submission") of each.
# Two builds of the same code differed by up to 5 % in one round and by 1.5 % over eight:
# trust means of many rounds, not one.
set -euo pipefail

[ $# -ge 2 ] || { sed -n 2,15p "$0" >&2; exit 1; }
before="$1" after="$2"
from="${3:-2400}" to="${4:-4800}" fps="${5:-5}" rounds="${6:-4}"
width="${7:-640}" height="${8:-480}"
[ "$(nproc)" -ge 2 ] || { echo "compare_builds.sh: needs two processors" >&2; exit 1; }
for program in "$before" "$after"; do
    [ -x "$program" ] || { echo "compare_builds.sh: $program is not a program" >&2; exit 1; }
done

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
run() { # PROCESSOR PROGRAM OUTPUT
    taskset -c "$1" "$2" --bench-json --device cpu --fps "$fps" --to "$to" \
        "$width" "$height" 32 x "$from" 2>/dev/null >"$3"
}
for round in $(seq "$rounds"); do
    first=$(( round % 2 )) second=$(( 1 - round % 2 ))
    run "$first" "$before" "$out/before.$round.json" &
    run "$second" "$after" "$out/after.$round.json" &
    wait
done
python3 - "$out" "$rounds" <<'PY'
import json, sys
out, rounds = sys.argv[1], int(sys.argv[2])
ratios, submissions = [], []
for r in range(1, rounds + 1):
    before = json.load(open(f"{out}/before.{r}.json"))
    after = json.load(open(f"{out}/after.{r}.json"))
    b, a = before["cpu_ms"]["process"], after["cpu_ms"]["process"]
    ratios.append(a / b)
    sb, sa = before["own_work_ms"]["submission"], after["own_work_ms"]["submission"]
    submissions.append((sb, sa))
    print(f"round {r}: process CPU {b:.2f} -> {a:.2f} ms/frame, ratio {a / b:.3f}; "
          f"submission {sb:.3f} -> {sa:.3f} ms/frame")
print(f"mean ratio after / before: {sum(ratios) / len(ratios):.3f}")
print("mean submission (main thread inside device calls): "
      f"{sum(s[0] for s in submissions) / rounds:.3f} -> "
      f"{sum(s[1] for s in submissions) / rounds:.3f} ms/frame")
PY
