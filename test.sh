#!/usr/bin/env bash
# Installs what is missing, builds, runs the PNG decoder under libFuzzer for a minute
# (PELORIN_FUZZ_SECONDS=0 leaves that out), builds the Debian package and checks it with lintian
# (PELORIN_DEB=0 leaves that out), then runs every test.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh test
# Warnings are errors here, so that none creeps in.
bash scripts/build.sh -DPELORIN_WERROR=ON

fuzz_seconds="${PELORIN_FUZZ_SECONDS:-60}"
if [ "$fuzz_seconds" -gt 0 ]; then
  if [ ! -f build-fuzz/CMakeCache.txt ]; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DPELORIN_BUILD_FUZZ=ON -DPELORIN_BUILD_TESTS=OFF -DPELORIN_BUILD_BENCH=OFF -DPELORIN_WERROR=ON
  fi
  cmake --build build-fuzz --parallel --target png_fuzzer
  mkdir -p build-fuzz/corpus
  seeds=()
  for dir in ../shared/testdata/pngsuite/png ../shared/testdata/pillow-edge/png; do
    [ -d "$dir" ] && seeds+=("$dir")
  done
  if ! build-fuzz/fuzz/png_fuzzer build-fuzz/corpus "${seeds[@]}" -max_total_time="$fuzz_seconds" \
      -rss_limit_mb=4096 -timeout=10 -artifact_prefix=build-fuzz/ -print_final_stats=1 >build-fuzz/fuzz.log 2>&1; then
    tail -n 60 build-fuzz/fuzz.log
    echo "The PNG fuzzer found a fault; the input that shows it is in build-fuzz/ (crash-*, leak-*, timeout-*)." >&2
    exit 1
  fi
  grep -E '^(Done|stat::)' build-fuzz/fuzz.log || true
fi

if [ "${PELORIN_DEB:-1}" != 0 ]; then
  bash scripts/build-deb.sh
fi

# Last, so that its summary closes the run.
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
