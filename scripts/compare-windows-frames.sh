#!/usr/bin/env bash
# Captures the built-in show headless on the CPU device at 320x240 at a few ticks with the
# Linux build and with the Windows build under Wine, and compares each pair of frames (the
# loader's frames too): how many pixels differ, and the largest difference per channel.
#
#   scripts/compare-windows-frames.sh [TICK...]
#
# Uses build-linux-tools/demo (or DEMO_LINUX_BUILD's) and build-windows/package/demo/demo.exe,
# as scripts/build-windows.sh leaves them; a fresh Wine folder is made for the run.
# Exits with status 1 when a frame is missing or differs by more than 2 in a channel.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
linux="${DEMO_LINUX_BUILD:-$root/build-linux-tools}/demo"
windows="$root/build-windows/package/demo/demo.exe"
ticks=("$@")
(( ${#ticks[@]} > 0 )) || ticks=(0 1100 2100 3050 4500 5900)
for program in "$linux" "$windows"; do
  [[ -x "$program" || -f "$program" ]] || { echo "$program is missing: run scripts/build-windows.sh" >&2; exit 1; }
done

work="$(mktemp -d)"
export WINEPREFIX="$work/wine"
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

worst=0
printf '%-36s %8s %6s %6s %6s\n' frame differ red green blue
for tick in "${ticks[@]}"; do
  arguments=(320 240 32 x "$tick" --headless --device cpu --mute --fps 20 --to $((tick + 1)))
  # A run that hangs fails the comparison instead of holding it up.
  SDL_VIDEODRIVER=offscreen timeout 600 "$linux" "${arguments[@]}" --capture "$work/linux-$tick" \
    >/dev/null
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 600 "$root/scripts/wine-run.sh" "$windows" \
    "${arguments[@]}" --capture "Z:${work//\//\\}\\windows-$tick" >/dev/null
  for frame in "$work/linux-$tick"/*.png; do
    name="$(basename "$frame")"
    other="$work/windows-$tick/$name"
    if [[ ! -f "$other" ]]; then
      echo "tick $tick: $name is missing from the Windows capture" >&2
      worst=999
      continue
    fi
    differ=$(compare -metric AE "$frame" "$other" null: 2>&1 || true)
    maxima=()
    for channel in Red Green Blue; do
      # The peak difference, in 16-bit units; 257 is one step of 8 bits.
      peak=$(compare -channel "$channel" -metric PAE "$frame" "$other" null: 2>&1 || true)
      peak=$(( ${peak%% *} / 257 ))
      maxima+=("$peak")
      (( peak > worst )) && worst=$peak
    done
    printf '%-36s %8s %6s %6s %6s\n' "$name" "$differ" "${maxima[@]}"
  done
done
echo "largest difference in a channel: $worst"
(( worst <= 2 ))
