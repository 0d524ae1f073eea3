#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the production need, asking
# apt-get only when one of them is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config libsdl2-dev libopenmpt-dev libmpg123-dev libmp3lame-dev
  libpng-dev libjpeg-dev zlib1g-dev libfreetype-dev libfontconfig-dev libstb-dev
  libsquish-dev libgtest-dev fonts-liberation2 fonts-dejavu-core libegl-dev libgl-dev
  libgl1-mesa-dri libegl-mesa0 lame
  libbenchmark-dev ffmpeg libhwy-dev time nlohmann-json3-dev
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
(( ${#missing[@]} == 0 )) && exit 0

echo "installing missing packages: ${missing[*]}"
sudo=()
if (( $(id -u) != 0 )); then
  if ! command -v sudo >/dev/null; then
    echo "install_packages.sh: missing packages (${missing[*]}) and no sudo; run as root" >&2
    exit 1
  fi
  sudo=(sudo)
fi
"${sudo[@]}" apt-get update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
