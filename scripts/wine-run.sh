#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine, finding the DLLs where the Windows build
# keeps them: the CMake emulator of that build (test discovery, ctest) and a plain runner.
# Wine's own messages are off; WINEPREFIX, when set, chooses the Wine folder to use.
set -euo pipefail
cache="${DEMO_WINDOWS_CACHE:-$HOME/.cache/demo-windows}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEPREFIX="${WINEPREFIX:-$cache/wineprefix}"
# No offer to install Mono or Gecko into a new Wine folder.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
path=""
for folder in "$cache/prefix/bin" /usr/lib/gcc/x86_64-w64-mingw32/*-posix /usr/x86_64-w64-mingw32/lib; do
  path+="Z:${folder//\//\\};"
done
export WINEPATH="$path${WINEPATH:-}"
exec wine "$@"
