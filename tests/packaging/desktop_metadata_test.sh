#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The desktop entry and the AppStream metadata pass their validators without an error or a warning
# (appstreamcli's pedantic notes are allowed).
# Usage: desktop_metadata_test.sh DESKTOP_FILE METAINFO_FILE
set -uo pipefail
desktop=$1
metainfo=$2
for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (bash scripts/install-deps.sh test)" >&2; exit 1; }
done
failed=0

out=$(desktop-file-validate "$desktop" 2>&1)
if [ $? -ne 0 ] || [ -n "$out" ]; then
  echo "desktop-file-validate $desktop:" >&2
  echo "$out" >&2
  failed=1
fi

out=$(appstreamcli validate --no-net --strict --no-color "$metainfo" 2>&1)
rc=$?
if [ $rc -ne 0 ] || grep -qE '^[EW]: ' <<<"$out"; then
  echo "appstreamcli validate $metainfo:" >&2
  echo "$out" >&2
  failed=1
fi
[ "$failed" -eq 0 ] && echo "desktop entry and metainfo are valid"
exit "$failed"
