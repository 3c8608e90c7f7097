#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a C or C++ file of ours is not laid out as .clang-format says; prints the lines that are
# off. `clang-format -i FILE` lays a file out so.
set -euo pipefail
cd "$(dirname "$0")/.."
dirs=()
for d in src tests bench fuzz python examples; do
  [ -d "$d" ] && dirs+=("$d")
done
find "${dirs[@]}" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.cc' -o -name '*.c' \) \
  -print0 | xargs -0 -r clang-format --dry-run -Werror
