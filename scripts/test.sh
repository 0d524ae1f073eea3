#!/usr/bin/env bash
# Installs what is missing, builds everything with the tests (Debug) and runs every test.
# Tests that draw create their own headless OpenGL context; no display is needed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-test"

"$root/scripts/install_packages.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DDEMO_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j2
