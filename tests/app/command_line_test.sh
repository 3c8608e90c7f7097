#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# pelorin --help / --version print on stdout and end with 0 before any window (no display is set);
# an unknown option says so on stderr and ends with 2.
set -u
program=${1:?program}
fail() { echo "FAIL: $*"; exit 1; }
tmp=$(mktemp -d) && trap 'rm -rf "$tmp"' EXIT
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb  # would fail at once if a window were attempted

"$program" --help >"$tmp/out" 2>"$tmp/err"; rc=$?
[ $rc -eq 0 ] || fail "--help ended with $rc"
grep -q '^使い方: pelorin \[ファイル\]' "$tmp/out" || fail "--help printed: $(cat "$tmp/out")"
[ -s "$tmp/err" ] && fail "--help wrote on stderr: $(cat "$tmp/err")"

"$program" --version >"$tmp/out" 2>"$tmp/err"; rc=$?
[ $rc -eq 0 ] || fail "--version ended with $rc"
grep -qxE 'pelorin [0-9]+\.[0-9]+\.[0-9]+' "$tmp/out" || fail "--version printed: $(cat "$tmp/out")"

"$program" --no-such-option >"$tmp/out" 2>"$tmp/err"; rc=$?
[ $rc -eq 2 ] || fail "an unknown option ended with $rc"
[ -s "$tmp/out" ] && fail "an unknown option wrote on stdout"
grep -q '不明なオプション「--no-such-option」' "$tmp/err" || fail "stderr: $(cat "$tmp/err")"
# A wrong line is a usage error before any display is needed.
for line in "a.png b.png" "-x"; do
  # shellcheck disable=SC2086
  "$program" $line >"$tmp/out" 2>"$tmp/err"; rc=$?
  [ $rc -eq 2 ] || fail "pelorin $line ended with $rc"
  grep -q '^pelorin: ' "$tmp/err" || fail "pelorin $line said: $(cat "$tmp/err")"
done
echo "PASS"
