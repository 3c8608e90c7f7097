#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Pelorin need; only what is
# missing, so a second run does nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-translations-l10n
  libpng-dev libjpeg62-turbo-dev zlib1g-dev libzopfli-dev libdeflate-dev
  fonts-ipafont-gothic fonts-noto-cjk
  libgtest-dev libbenchmark-dev
  xvfb xauth openbox xdotool imagemagick
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
