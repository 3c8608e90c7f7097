#!/usr/bin/env bash
# Installs what is missing, builds, runs the PNG and JPEG decoders under libFuzzer for a minute each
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
  cmake --build build-fuzz --parallel --target png_fuzzer jpeg_fuzzer
  run_fuzzer() {  # name, then the folders of seeds that exist
    local name="$1"
    shift
    local seeds=()
    for dir in "$@"; do
      [ -d "$dir" ] && seeds+=("$dir")
    done
    mkdir -p "build-fuzz/corpus-$name"
    if ! "build-fuzz/fuzz/${name}_fuzzer" "build-fuzz/corpus-$name" "${seeds[@]}" -max_total_time="$fuzz_seconds" \
        -rss_limit_mb=4096 -timeout=10 -artifact_prefix="build-fuzz/$name-" -print_final_stats=1 \
        >"build-fuzz/fuzz-$name.log" 2>&1; then
      tail -n 60 "build-fuzz/fuzz-$name.log"
      echo "The $name fuzzer found a fault; the input that shows it is in build-fuzz/ ($name-crash-*, $name-leak-*, $name-timeout-*)." >&2
      exit 1
    fi
    grep -E '^(Done|stat::)' "build-fuzz/fuzz-$name.log" || true
  }
  run_fuzzer png ../shared/testdata/pngsuite/png ../shared/testdata/pillow-edge/png
  run_fuzzer jpeg ../shared/testdata/libjpeg-turbo ../shared/testdata/pillow-edge/jpeg tests/fuzz-regressions/jpeg
fi

if [ "${PELORIN_DEB:-1}" != 0 ]; then
  bash scripts/build-deb.sh
fi

# Last, so that its summary closes the run.
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
