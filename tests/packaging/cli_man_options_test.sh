#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The long options that `pelorin-cli --help` prints must be the ones its manual page describes (the
# tags of its .TP entries), so neither can gain or lose an option alone.
# Usage: cli_man_options_test.sh PELORIN_CLI MAN_PAGE
set -euo pipefail
cli=$1
page=$2

help_options=$("$cli" --help | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u)
# A .TP entry's tag is the line after it; in the page's source a dash is written \-.
man_options=$(awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' "$page" |
  sed 's/\\-/-/g' | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u)

if [ -z "$help_options" ]; then
  echo "pelorin-cli --help printed no long option" >&2
  exit 1
fi
if [ "$help_options" != "$man_options" ]; then
  echo "Long options differ between pelorin-cli --help (<) and $page (>):" >&2
  diff <(echo "$help_options") <(echo "$man_options") >&2 || true
  exit 1
fi
echo "$(echo "$help_options" | wc -l) long options, the same in --help and the manual page"
