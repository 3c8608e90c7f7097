#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a temporary prefix and checks the tree a package is made from: both
# programs in bin/, the help page where the window looks for it (../share/pelorin from bin/),
# manual pages, desktop entry, metainfo and every icon under the one application id.
# Usage: install_layout_test.sh CMAKE BUILD_DIR [FILE...]   (FILE: more files the build installs)
set -euo pipefail
cmake=$1
build=$2
shift 2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

id=io.github.pelorin.Pelorin
expected=(
  bin/pelorin bin/pelorin-cli
  share/pelorin/read_me.html
  share/man/man1/pelorin.1 share/man/man1/pelorin-cli.1
  share/applications/$id.desktop
  share/metainfo/$id.metainfo.xml
  share/icons/hicolor/scalable/apps/$id.svg
)
for size in 16 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done
expected+=("$@")

failed=0
for path in "${expected[@]}"; do
  [ -f "$prefix/$path" ] || { echo "missing: $path" >&2; failed=1; }
done
for program in pelorin pelorin-cli; do
  [ -x "$prefix/bin/$program" ] && [ ! -L "$prefix/bin/$program" ] ||
    { echo "bin/$program is not a program file" >&2; failed=1; }
done
# Nothing beyond the expected files, so a stray install rule shows up here.
extra=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort |
  comm -23 - <(printf '%s\n' "${expected[@]}" | sort))
if [ -n "$extra" ]; then
  echo "unexpected files installed:" >&2
  echo "$extra" >&2
  failed=1
fi
# Each icon is the size its folder says.
for size in 16 24 32 48 64 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -f "$png" ] || continue
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
  [ "$width" = "$size" ] && [ "$height" = "$size" ] ||
    { echo "$id.png in ${size}x${size} is ${width}x${height}" >&2; failed=1; }
done
[ "$failed" -eq 0 ] && echo "${#expected[@]} files installed where they belong"
exit "$failed"
