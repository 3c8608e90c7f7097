#!/bin/sh
# SPDX-License-Identifier: MIT
# Whole-process timings for the PNG choices: pelorin-cli beside libvips on the photo job (JPEG in,
# recolour, PNG out), on all cores and pinned to two, and each choice per benchmark picture beside
# ImageMagick. Prints one line per run: what, seconds, peak memory (KB), output bytes.
#
#   bench/save_timing.sh BUILD_DIR WORK_DIR [ROUNDS]
set -eu
build=$1
work=$2
rounds=${3:-3}
cli=$build/bin/pelorin-cli
mkdir -p "$work"
[ -e "$work/photo.jpg" ] || "$build/bench/bench_pictures" "$work"

run() { # label, command...
  label=$1
  shift
  out=$work/out.png
  rm -f "$out"
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>&1
  printf '%s\t%s\t%s\n' "$label" "$(tr ' ' '\t' <"$work/time.txt")" "$(stat -c %s "$out")"
}

recolour="change --find 128,128,128 --tolerance 40 --write 255,0,0 --force -q"
for round in $(seq "$rounds"); do
  for pin in "" "taskset -c 0,1"; do
    tag=${pin:+pinned2 }
    for level in ${JOB_LEVELS:-0 1 2}; do
      [ "$level" = 2 ] && [ -n "$pin" ] && continue
      # shellcheck disable=SC2086
      run "${tag}photo-job choice $level" $pin "$cli" $recolour --format png --png-level "$level" \
        -o "$work/out.png" "$work/photo.jpg"
    done
    # shellcheck disable=SC2086
    run "${tag}photo-job libvips" $pin vips copy "$work/photo.jpg" "$work/out.png"
  done
  [ "${SKIP_PICTURES:-}" = 1 ] && continue
  for picture in photo flat mask gradient screenshot noise; do
    for level in ${LEVELS:-0 1}; do
      run "$picture choice $level" "$cli" change --find 1,2,3 --force -q --format png --png-level "$level" \
        -o "$work/out.png" "$work/$picture.bmp"
    done
    [ "$round" = 1 ] && run "$picture ImageMagick" /usr/bin/convert "$work/$picture.ppm" "$work/out.png"
  done
done
