#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The version set in CMake is the one the programs print and the one every release record names:
# the change log, the AppStream releases and the Debian change log.
# Usage: release_version_test.sh VERSION SOURCE_DIR PELORIN_CLI
set -uo pipefail
version=$1
source=$2
cli=$3
failed=0
fail() { echo "$1" >&2; failed=1; }

[ "$("$cli" --version)" = "pelorin-cli $version" ] || fail "pelorin-cli --version does not print $version"
grep -qE "^## \[$version\] - [0-9]{4}-[0-9]{2}-[0-9]{2}$" "$source/CHANGELOG.md" ||
  fail "CHANGELOG.md has no section for $version"
grep -q "<release version=\"$version\"" "$source/data/io.github.pelorin.Pelorin.metainfo.xml" ||
  fail "the metainfo has no release $version"
newest=$(head -n1 "$source/debian/changelog" | sed -nE 's/^pelorin \(([^)-]+)(-[^)]+)?\).*/\1/p')
[ "$newest" = "$version" ] || fail "debian/changelog's newest entry is ${newest:-unreadable}, not $version"
# The newest release comes first everywhere.
first=$(grep -m1 -oE '<release version="[^"]+"' "$source/data/io.github.pelorin.Pelorin.metainfo.xml")
[ "$first" = "<release version=\"$version\"" ] || fail "the metainfo's first release is not $version"
first=$(grep -m1 -oE '^## \[[^]]+\]' "$source/CHANGELOG.md")
[ "$first" = "## [$version]" ] || fail "CHANGELOG.md's first section is not $version"
[ "$failed" -eq 0 ] && echo "version $version everywhere"
exit "$failed"
