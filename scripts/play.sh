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
    --capture|--fps|--to|--script|--data) skip=true ;;
    --*) ;;
    *) positional=true ;;
  esac
done

if ! $headless && [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "play.sh: no display found (DISPLAY is not set); run scripts/play.sh --headless to play without one" >&2
  exit 1
fi

cd "$build"
if $positional; then
  exec ./demo "$@"
else
  exec ./demo 640 480 32 window "$@"
fi
