#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, checks the layout of the sources, builds, runs every fuzz target under
# libFuzzer for a minute (PELORIN_FUZZ_SECONDS=0 leaves that out), runs the suite under ASan and UBSan
# (PELORIN_ASAN=0 leaves that out) and the threaded parts under ThreadSanitizer (PELORIN_TSAN=0),
# builds the Debian package and checks it with lintian
# (PELORIN_DEB=0 leaves that out), then runs every test.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh test
# Layout first: it takes a second, and a file laid out by hand fails here rather than after the build.
bash scripts/check-format.sh
bash scripts/check-examples.sh
# Warnings are errors here, so that none creeps in.
bash scripts/build.sh -DPELORIN_WERROR=ON

# --- Fuzzing and sanitizers -------------------------------------------------------------------
# Every fuzz target runs side by side for the same minute at most (PELORIN_FUZZ_SECONDS, 0 leaves
# fuzzing out); any finding fails the run. Then the suite is built with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ and run there (PELORIN_ASAN=0 leaves that out), and the
# threaded parts with ThreadSanitizer in build-tsan/ (PELORIN_TSAN=0).
fuzz_seconds="${PELORIN_FUZZ_SECONDS:-60}"
# A fixed seed makes the run repeatable (the same inputs in the same order on any machine);
# PELORIN_FUZZ_SEED=0 lets libFuzzer pick a new one for exploring.
fuzz_seed="${PELORIN_FUZZ_SEED:-1}"
# Each target stops after this many inputs or the minute, whichever comes first.
fuzz_runs="${PELORIN_FUZZ_RUNS:-50000}"
if [ "$fuzz_seconds" -gt 0 ]; then
  if [ ! -f build-fuzz/CMakeCache.txt ]; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DPELORIN_BUILD_FUZZ=ON -DPELORIN_BUILD_TESTS=OFF -DPELORIN_BUILD_BENCH=OFF -DPELORIN_WERROR=ON
  fi
  # target name, then the seed folders that exist
  fuzz_targets=(png jpeg gif bmp tiff webp picture png_samples palette)
  declare -A fuzz_seeds=(
    [png]="../shared/testdata/pngsuite/png ../shared/testdata/pillow-edge/png tests/fuzz-regressions/png"
    [jpeg]="../shared/testdata/libjpeg-turbo ../shared/testdata/pillow-edge/jpeg tests/fuzz-regressions/jpeg"
    [gif]="../shared/testdata/pillow-edge/gif tests/fuzz-regressions/gif"
    [bmp]="../shared/testdata/bmpsuite/g ../shared/testdata/bmpsuite/q ../shared/testdata/bmpsuite/b tests/fuzz-regressions/bmp"
    [tiff]="tests/fuzz-regressions/tiff"
    [webp]="tests/fuzz-regressions/webp"
    [png_samples]="../shared/testdata/pngsuite/png tests/fuzz-regressions/png"
    [palette]="fuzz/seeds/palette"
    [picture]="../shared/testdata/pngsuite/png ../shared/testdata/pillow-edge ../shared/testdata/bmpsuite/g ../shared/testdata/libjpeg-turbo tests/fuzz-regressions"
  )
  cmake --build build-fuzz --parallel --target "${fuzz_targets[@]/%/_fuzzer}"
  declare -A fuzz_pids=()
  for target in "${fuzz_targets[@]}"; do
    mkdir -p "build-fuzz/corpus-$target"
    seeds=()
    for dir in ${fuzz_seeds[$target]}; do
      [ -d "$dir" ] && seeds+=("$dir")
    done
    build-fuzz/fuzz/${target}_fuzzer "build-fuzz/corpus-$target" "${seeds[@]}" -max_total_time="$fuzz_seconds" \
      -seed="$fuzz_seed" -runs="$fuzz_runs" \
      -rss_limit_mb=4096 -timeout=10 -artifact_prefix="build-fuzz/$target-" -print_final_stats=1 \
      >"build-fuzz/fuzz-$target.log" 2>&1 &
    fuzz_pids[$target]=$!
  done
  fuzz_failed=()
  for target in "${fuzz_targets[@]}"; do
    wait "${fuzz_pids[$target]}" || fuzz_failed+=("$target")
  done
  for target in "${fuzz_targets[@]}"; do
    echo "$target: $(grep -E '^Done' "build-fuzz/fuzz-$target.log" || echo 'no summary')"
  done
  if [ ${#fuzz_failed[@]} -gt 0 ]; then
    for target in "${fuzz_failed[@]}"; do tail -n 60 "build-fuzz/fuzz-$target.log"; done
    echo "Fuzzing found a fault in: ${fuzz_failed[*]}; the input that shows it is in build-fuzz/ (<target>-crash-*, -leak-*, -timeout-*). Keep it under tests/fuzz-regressions/<target>/." >&2
    exit 1
  fi
fi

if [ "${PELORIN_ASAN:-1}" != 0 ]; then
  # -O1: the sanitized suite must stay within CI's time on two cores too.
  if [ ! -f build-asan/CMakeCache.txt ]; then
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELORIN_BUILD_TESTS=ON -DPELORIN_BUILD_BENCH=OFF \
      -DCMAKE_CXX_FLAGS="-O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
      -DCMAKE_C_FLAGS="-O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
  fi
  cmake --build build-asan --parallel "$(nproc)"
  # Leaks inside Qt and fontconfig only are suppressed (tests/lsan.supp); any report of ours fails.
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
    ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)" -E window_xvfb
fi
if [ "${PELORIN_TSAN:-1}" != 0 ]; then
  # ThreadSanitizer on what runs threads of ours: the pool, the passes, the PNG band writer and the
  # batch command (its jobs, memory budget and signals), in build-tsan/ (PELORIN_TSAN=0 leaves it out). Qt is not built
  # with it; tests/tsan.supp leaves out what happens inside Qt alone.
  tsan_tests=(core_test process_passes_test cli_options_test cli_run_test cli_labels_test codec_png_rows_test)
  if [ ! -f build-tsan/CMakeCache.txt ]; then
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELORIN_BUILD_TESTS=ON -DPELORIN_BUILD_BENCH=OFF \
      -DPELORIN_BUILD_PYTHON=OFF -DCMAKE_CXX_FLAGS="-O1 -g -fsanitize=thread" -DCMAKE_C_FLAGS="-O1 -g -fsanitize=thread" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread"
  fi
  cmake --build build-tsan --parallel "$(nproc)" --target "${tsan_tests[@]}" pelorin-cli
  # The allocator under TSan may hand a small picture memory that happens to be huge-page aligned,
  # which that one case asserts against.
  GTEST_FILTER='-*LooksLikeQImagesOwn/rgb32_small' \
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp" \
    ctest --test-dir build-tsan --output-on-failure --parallel "$(nproc)" \
    -R "^($(IFS='|'; echo "${tsan_tests[*]}"))\$"
fi
# --- end of fuzzing and sanitizers -------------------------------------------------------------

if [ "${PELORIN_DEB:-1}" != 0 ]; then
  bash scripts/build-deb.sh
  bash scripts/autopkgtest-deb.sh
fi

# Last, so that its summary closes the run.
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
