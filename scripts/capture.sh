#!/usr/bin/env bash
# Installs what is missing, builds the release program and writes the production as a video
# file with its sound, without a display. The first argument, when it ends in .mp4, .mkv or
# .webm, names the file (default: show.mp4 in the current folder); any others go to the
# program, e.g. "--fps 30", "--crf 23" or "1280 720".
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-release"

output="show.mp4"
case "${1:-}" in
  *.mp4|*.mkv|*.webm|*.MP4|*.MKV|*.WEBM) output="$1"; shift ;;
esac

"$root/scripts/install_packages.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDEMO_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"

# The program names the file it wrote, with its whole path, when it is done.
exec "$build/demo" --capture "$output" "$@"
