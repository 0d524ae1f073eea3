#!/usr/bin/env bash
# Builds the player and its tests for Windows (scripts/build-windows.sh --tests) and runs
# the quick tests (those not labelled slow) under Wine in a fresh Wine folder, then compares
# the Windows build's frames of the show with the Linux build's.
#
#   scripts/test-windows.sh [--debug]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-windows"
[[ "${1:-}" == "--debug" ]] && build="$root/build-windows-debug"
"$root/scripts/build-windows.sh" --tests "$@"

wine_folder="$(mktemp -d)"
export WINEPREFIX="$wine_folder"
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$wine_folder"
}
trap cleanup EXIT
# Made before the tests start: programs started at once on a Wine folder still being made
# fail to load Windows' own DLLs.
"$root/scripts/wine-run.sh" wineboot --init
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
(cd "$build" && ctest -LE slow -j2 --output-on-failure)
"$root/scripts/compare-windows-frames.sh"
