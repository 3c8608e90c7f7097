#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the source package and the binary packages from a copy of the checkout (dpkg-buildpackage
# writes beside the source folder and fills debian/ with its work), with the tests that the build
# runs, puts the results in build-deb/, and runs lintian on them, pedantic tags included: any
# error, warning or pedantic tag fails.
set -euo pipefail
cd "$(dirname "$0")/.."
checkout=$PWD
out=$checkout/build-deb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The files git knows of, committed or not, as the package's source.
version=$(dpkg-parsechangelog -S Version)
upstream=${version%-*}
src=$work/pelorin-$upstream
mkdir -p "$src"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar -c --null -T - | tar -x -C "$src"

(cd "$src" && dpkg-buildpackage -us -uc -j"${PELORIN_JOBS:-$(nproc)}") >"$work/build.log" 2>&1 || {
  tail -n 80 "$work/build.log" >&2
  echo "dpkg-buildpackage failed" >&2
  exit 1
}

rm -rf "$out"
mkdir -p "$out"
cp "$work/build.log" "$out/"
find "$work" -maxdepth 1 -type f \( -name '*.deb' -o -name '*.changes' -o -name '*.buildinfo' \) \
  -exec mv -t "$out" {} +
find "$work" -maxdepth 1 -type f \( -name '*.dsc' -o -name '*.tar.*' \) -exec mv -t "$out" {} +
changes=("$out"/pelorin_"${version}"_*.changes)
lintian --pedantic --fail-on error,warning,pedantic --display-info "${changes[@]}"
echo "Built:" "${out#"$checkout"/}"/*.deb
