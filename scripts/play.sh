#!/usr/bin/env bash
# Installs what is missing, builds the release program and plays the production in a
# 640x480 window. Extra arguments go to the program (see README.md); with words of the
# command line among them, those replace "640 480 32 window".
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-release"

"$root/scripts/install_packages.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDEMO_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"

# Does the caller give positional words, or only options (and their values)?
positional=false
headless=false
skip=false
for arg in "$@"; do
  if $skip; then skip=false; continue; fi
  case "$arg" in
    --headless) headless=true ;;
    --capture|--fps|--crf|--to|--script|--data|--device) skip=true ;;
    --*) ;;
    *) positional=true ;;
  esac
done

if ! $headless && [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "play.sh: no display found (DISPLAY is not set); scripts/capture.sh writes the show as a video file with its sound instead (show.mp4), or run scripts/play.sh --headless" >&2
  exit 1
fi

cd "$build"
if $positional; then
  exec ./demo "$@"
else
  exec ./demo 640 480 32 window "$@"
fi
