#!/usr/bin/env bash
# Soak runs: does the program draw the same show every time, and does its memory stay put?
#
#   scripts/soak.sh [RUNS] [WIDTHxHEIGHT] [--device D] [--program PATH] [--fps N] [--to TICK]
#   scripts/soak.sh --headless [WIDTHxHEIGHT] [--device D] [--program PATH] [--interval S]
#
# Capture mode (the default) captures the whole show RUNS times (default 3) at the given
# size (default 160x120) on the capture's fixed clock into a temporary folder, hashing each
# frame (sha256 of the PNG, in frame order, then of audio.wav) into one list per run and
# deleting the frames as they are hashed. GNU time gives each run's peak resident memory.
# One line per run (seconds, frames, peak RSS, the hash of its list), then a verdict: every
# list must equal the first run's, and no run's peak RSS may exceed the first run's by more
# than 4 MB or 2 %, whichever is larger. Exit status 1 when frames differ or memory grows.
#
# Headless mode plays the whole show once on the real clock (sound consumed by the silent
# sink), samples the process's VmRSS every few seconds (default 5), and compares the highest
# sample of the first minute with the highest of the last minute under the same tolerance.
#
# The program defaults to build-release/demo; the hash lists and the RSS samples stay in
# SOAK_DIR (default a new folder under /tmp) for comparison. Too long for the test suite.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="$root/build-release/demo"
runs=3
size=160x120
device=auto
fps=60
interval=5
headless=0
extra=()
while (($#)); do
  case "$1" in
    --device) device="$2"; shift 2 ;;
    --program) program="$(realpath "$2")"; shift 2 ;;
    --fps) fps="$2"; shift 2 ;;
    --to) extra+=(--to "$2"); shift 2 ;;
    --interval) interval="$2"; shift 2 ;;
    --headless) headless=1; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d'; exit 0 ;;
    *x*) size="$1"; shift ;;
    *) runs="$1"; shift ;;
  esac
done
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "soak.sh: runs must be a positive number, not '$runs'" >&2; exit 2; }
[[ "$size" =~ ^([1-9][0-9]*)x([1-9][0-9]*)$ ]] || { echo "soak.sh: size must be WIDTHxHEIGHT, not '$size'" >&2; exit 2; }
width="${BASH_REMATCH[1]}"
height="${BASH_REMATCH[2]}"
[[ -x "$program" ]] || { echo "soak.sh: no program at $program (build it, or pass --program)" >&2; exit 2; }

# GNU time (Debian's `time` package, in the package script's list) measures the peak RSS.
[[ -x /usr/bin/time ]] || "$root/scripts/install_packages.sh"

work="${SOAK_DIR:-$(mktemp -d /tmp/soak.XXXXXX)}"
mkdir -p "$work"
echo "soak: $program, device $device, lists and logs in $work"

# True when `later` (kB) exceeds `first` (kB) by more than max(4 MB, 2 %).
grew() {
  local first=$1 later=$2
  local allowed=$((first / 50))
  ((allowed < 4096)) && allowed=4096
  ((later > first + allowed))
}

# Hashes frames in name order (which is frame order) and deletes them; with `all` unset the
# newest frame is left, as it may still be being written.
hash_frames() {
  local dir=$1 list=$2 all=$3
  local frames=()
  mapfile -t frames < <(find "$dir" -maxdepth 1 -name 'frame_*.png' -printf '%f\n' | sort)
  ((${#frames[@]} == 0)) && return 0
  [[ -z "$all" ]] && unset 'frames[-1]'
  ((${#frames[@]} == 0)) && return 0
  (cd "$dir" && sha256sum -- "${frames[@]}" >>"$list" && rm -f -- "${frames[@]}")
}

if ((headless)); then
  # A plain run ends with status 1 at the script's exit tick; --to at the built-in show's
  # exit (7200) ends it there with 0, so that 1 means a failure.
  ((${#extra[@]})) || extra=(--to 7200)
  samples="$work/rss.txt"
  : >"$samples"
  start=$(date +%s)
  "$program" "$width" "$height" 32 --headless --device "$device" "${extra[@]}" \
    >"$work/headless.log" 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [[ -n "$rss" ]] && echo "$(($(date +%s) - start)) $rss" >>"$samples"
    sleep "$interval"
  done
  status=0
  wait "$pid" || status=$?
  seconds=$(($(date +%s) - start))
  # The highest sample of each minute: the first one's mean would count the loading ramp.
  read -r first last count < <(awk -v end="$seconds" '
    $1 < 60 && $2 > f { f = $2 }
    $1 >= end - 60 && $2 > l { l = $2 }
    END { printf "%d %d %d\n", f, l, NR }' "$samples")
  echo "headless: status $status, $seconds s, $count samples, highest VmRSS in the first" \
    "minute $first kB, in the last minute $last kB"
  if ((status != 0)); then
    echo "verdict: the run failed (see $work/headless.log)"
    exit 1
  fi
  if grew "$first" "$last"; then
    echo "verdict: resident memory grew by $((last - first)) kB"
    exit 1
  fi
  echo "verdict: no growth beyond max(4 MB, 2 %)"
  exit 0
fi

firstHash=""
firstRss=0
failed=0
for ((run = 1; run <= runs; run++)); do
  frames="$work/frames_$run"
  list="$work/hashes_$run.txt"
  rm -rf "$frames"
  mkdir -p "$frames"
  : >"$list"
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$work/rss_$run.txt" \
    "$program" "$width" "$height" 32 --capture "$frames" --fps "$fps" --device "$device" \
    "${extra[@]}" >"$work/run_$run.log" 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    hash_frames "$frames" "$list" ""
    sleep 2
  done
  status=0
  wait "$pid" || status=$?
  seconds=$((($(date +%s%N) - start) / 1000000000))
  hash_frames "$frames" "$list" all
  [[ -f "$frames/audio.wav" ]] && (cd "$frames" && sha256sum audio.wav >>"$list")
  rm -rf "$frames"
  count=$(grep -c ' frame_' "$list" || true)
  rss=$(tail -n 1 "$work/rss_$run.txt")
  listHash=$(sha256sum "$list" | cut -c1-16)
  printf 'run %d: %d s, %d frames, peak RSS %d kB, frames hash %s, status %d\n' \
    "$run" "$seconds" "$count" "$rss" "$listHash" "$status"
  if ((status != 0)); then
    echo "run $run failed (see $work/run_$run.log)"
    failed=1
  fi
  if ((run == 1)); then
    firstHash=$listHash
    firstRss=$rss
    continue
  fi
  if [[ "$listHash" != "$firstHash" ]]; then
    echo "run $run: frames differ from run 1; first difference:"
    diff "$work/hashes_1.txt" "$list" | sed -n '2p'
    failed=1
  fi
  if grew "$firstRss" "$rss"; then
    echo "run $run: peak RSS grew by $((rss - firstRss)) kB over run 1"
    failed=1
  fi
done
if ((failed)); then
  echo "verdict: FAILED"
  exit 1
fi
echo "verdict: $runs runs drew identical frames and sound, peak RSS within max(4 MB, 2 %) of run 1"
