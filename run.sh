#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the two programs (no tests) into build-run/ and starts Pelorin;
# arguments go to the program (a picture to open).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh run
if [ ! -f build-run/CMakeCache.txt ]; then
  cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPELORIN_BUILD_TESTS=OFF -DPELORIN_BUILD_BENCH=OFF
fi
cmake --build build-run --parallel --target pelorin pelorin-cli
exec build-run/bin/pelorin "$@"
