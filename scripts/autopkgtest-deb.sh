#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs debian/tests (autopkgtest) on the packages that build-deb.sh left in build-deb/, with the
# null runner: the packages are installed on this machine, tested from their installed places, and
# removed again afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(dpkg-parsechangelog -S Version)
debs=(build-deb/pelorin_"${version}"_*.deb build-deb/pelorin-cli_"${version}"_*.deb
  build-deb/python3-pelorin_"${version}"_*.deb)
out=build-deb/autopkgtest
rm -rf "$out"
status=0
autopkgtest --output-dir "$out" "${debs[@]}" "build-deb/pelorin_${version}.dsc" -- null || status=$?
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q pelorin pelorin-cli python3-pelorin >/dev/null 2>&1 || true
# Any status but 0 fails: 2 means a test was skipped, which none of these should ever be.
[ "$status" -eq 0 ] || { echo "autopkgtest failed with status $status; its logs are in $out" >&2; exit 1; }
