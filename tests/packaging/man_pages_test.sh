#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every manual page formats without a single groff warning, and man(1) renders it.
# Usage: man_pages_test.sh PAGE...
set -uo pipefail
for tool in groff man; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (bash scripts/install-deps.sh test)" >&2; exit 1; }
done
failed=0
for page in "$@"; do
  if grep -n '@[A-Z_]*@' "$page" >&2; then
    echo "$page: a placeholder was left unsubstituted" >&2
    failed=1
  fi
  warnings=$(groff -man -ww -z "$page" 2>&1)
  if [ $? -ne 0 ] || [ -n "$warnings" ]; then
    echo "$page: groff -man -ww -z:" >&2
    echo "$warnings" >&2
    failed=1
  fi
  # Rendered as a person reads it, in a plain ASCII terminal too.
  for locale in C.UTF-8 C; do
    text=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$page" 2>"${TMPDIR:-/tmp}/man-stderr.$$")
    stderr=$(cat "${TMPDIR:-/tmp}/man-stderr.$$")
    rm -f "${TMPDIR:-/tmp}/man-stderr.$$"
    if [ -n "$stderr" ] || ! grep -q '^NAME' <<<"$text" || ! grep -q '^EXIT STATUS' <<<"$text"; then
      echo "$page: man -l in $locale:" >&2
      echo "$stderr" >&2
      failed=1
    fi
  done
done
[ "$failed" -eq 0 ] && echo "$# pages format cleanly"
exit "$failed"
