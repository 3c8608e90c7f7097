#!/bin/sh
# SPDX-License-Identifier: MIT
# The flat mask job from a TIFF (Deflate, horizontal predictor) and from a lossless WebP of the
# benchmark's flat 6000 x 4000 picture, to PNG: pelorin-cli beside libvips doing the same job, the
# two in turn, warm (each run straight after the other), ROUNDS rounds. Prints one line per run
# (round, input, tool, milliseconds, peak memory in KB, output bytes), then each tool's median and
# the median of pelorin-cli's time over libvips' taken within each round.
#
#   bench/tiff_webp_runs.sh BUILD_DIR WORK_DIR [ROUNDS]
set -eu
build=$1
work=$2
rounds=${3:-5}
mkdir -p "$work"
log=$work/tiff_webp_runs.txt
: >"$log"
command -v vips >/dev/null || { echo "vips is not installed (libvips-tools)" >&2; exit 1; }

now_ms() { echo $(($(date +%s%N) / 1000000)); }

flat=$work/flat6000x4000.png
[ -e "$flat" ] || "$build/bench/bench_pictures" "$flat" 6000 4000 2>/dev/null
[ -e "$work/flat.tif" ] || vips copy "$flat" "$work/flat.tif[compression=deflate,predictor=horizontal]"
[ -e "$work/flat.webp" ] || vips copy "$flat" "$work/flat.webp[lossless]"

run() { # round, input, tool, command
  out=$work/out.png
  rm -f "$out"
  start=$(now_ms)
  eval "/usr/bin/time -f %M -o $work/peak.txt $4" >/dev/null 2>&1 || true
  end=$(now_ms)
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" $((end - start)) "$(tail -n 1 "$work/peak.txt")" \
    "$(stat -c %s "$out" 2>/dev/null || echo 0)" | tee -a "$log"
}

for round in $(seq "$rounds"); do
  for input in tif webp; do
    in=$work/flat.$input
    run "$round" "$input" pelorin "$build/bin/pelorin-cli mask --find 200,30,30 --force -q -o $work/out.png $in"
    run "$round" "$input" libvips "sh -c 'vips relational_const $in $work/t1.v equal \"200 30 30\" && vips bandbool $work/t1.v $work/t2.v and && vips invert $work/t2.v $work/out.png'"
  done
done

echo "median ms, and pelorin / libvips within each round:"
for input in tif webp; do
  for tool in pelorin libvips; do
    printf '%s\t%s\t%s\n' "$input" "$tool" \
      "$(awk -v i="$input" -v t="$tool" '$2 == i && $3 == t { print $4 }' "$log" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')"
  done
  printf '%s\tratio\t%s\n' "$input" "$(awk -v i="$input" '$2 == i { t[$1, $3] = $4 } END { for (r = 1; (r, "pelorin") in t; ++r) print t[r, "pelorin"] / t[r, "libvips"] }' "$log" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')"
done
