#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian 12 packages Pelorin needs; only what is missing, so a second run does nothing.
#   install-deps.sh run    what building and running the programs need
#   install-deps.sh test   that, and the tools of the tests, fuzzing and packaging (the default)
set -euo pipefail
set_name=${1:-test}

run_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-translations-l10n
  libpng-dev libjpeg62-turbo-dev zlib1g-dev libzopfli-dev libdeflate-dev libgif-dev libtiff-dev libwebp-dev
  fonts-ipafont-gothic
  pybind11-dev python3-dev python3-numpy
)
test_packages=(
  libgtest-dev libbenchmark-dev libtiff-tools webp libvips-tools
  xvfb xauth openbox xdotool x11-utils imagemagick
  clang clang-format libclang-rt-14-dev
  git debhelper lintian autopkgtest appstream desktop-file-utils groff-base man-db librsvg2-bin
  python3-pytest python3-pil python3-opencv python3-dask python3-distributed dh-python
  parallel shellcheck yamllint python3-yaml
)
case "$set_name" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
# Through env, since sudo resets the environment and would drop a variable set before it.
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
