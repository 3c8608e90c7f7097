#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the two programs (no tests) into build-run/ and starts Pelorin;
# arguments go to the program (a picture to open).
set -euo pipefail
# The caller's folder stays the working folder, so that relative file arguments name what the
# caller means; only the checkout's own paths are made absolute.
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/scripts/install-deps.sh" run
if [ ! -f "$here/build-run/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$here/build-run" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPELORIN_BUILD_TESTS=OFF -DPELORIN_BUILD_BENCH=OFF
fi
cmake --build "$here/build-run" --parallel --target pelorin pelorin-cli
exec "$here/build-run/bin/pelorin" "$@"
