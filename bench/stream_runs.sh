#!/bin/sh
# SPDX-License-Identifier: MIT
# Every 6000 x 4000 job of the bench set as a whole process on 1, 2 and 4 cores (taskset): pelorin-cli
# beside libvips doing the same job, and beside another pelorin-cli given as OTHER_CLI (a build from
# before jobs ran in bands, say), the tools in turn, ROUNDS rounds. One line per run: round, cores,
# job, tool, milliseconds, peak memory in KB (the child's ru_maxrss, as GNU time reads it), output
# bytes; then per job and cores each tool's medians and the medians of the ratios to libvips and to
# the other build taken within each round.
#
#   bench/stream_runs.sh BUILD_DIR WORK_DIR [ROUNDS]
#   OTHER_CLI=path/pelorin-cli CORES="0 0-1 0-3" JOBS="flat-mask-png ..."
set -eu
build=$1
work=$2
rounds=${3:-3}
cli=$build/bin/pelorin-cli
mkdir -p "$work"
log=$work/stream_runs.txt
: >"$log"
command -v vips >/dev/null || { echo "vips is not installed (libvips-tools)" >&2; exit 1; }

now_ms() { echo $(($(date +%s%N) / 1000000)); }

flat=$work/flat.png
[ -e "$flat" ] || "$build/bench/bench_pictures" "$flat" 6000 4000 2>/dev/null
[ -e "$work/photo.jpg" ] || "$build/bench/bench_pictures" "$work"
[ -e "$work/flat.tif" ] || vips copy "$flat" "$work/flat.tif[compression=deflate,predictor=horizontal]"
[ -e "$work/flat.webp" ] || vips copy "$flat" "$work/flat.webp[lossless]"
[ -e "$work/flat.jpg" ] || vips copy "$flat" "$work/flat.jpg[Q=90]"

mask="mask --find 200,30,30 --force -q"
recolour="change --find 128,128,128 --tolerance 40 --write 255,0,0 --force -q"
# libvips' mask: equal on each band, all bands, then black where equal.
vmask() { # input, output
  echo "sh -c 'vips relational_const $1 $work/t1.v equal \"200 30 30\" && vips bandbool $work/t1.v $work/t2.v and && vips invert $work/t2.v $2'"
}

# job: input, output, pelorin-cli's arguments, libvips' command line.
job() {
  case $1 in
  flat-mask-png) echo "$flat|out.png|$mask|$(vmask "$flat" "$work/out.png")" ;;
  flat-mask-jpg) echo "$flat|out.jpg|$mask|$(vmask "$flat" "$work/out.jpg[Q=88]")" ;;
  flat-mask-tif) echo "$flat|out.tif|$mask|$(vmask "$flat" "$work/out.tif[compression=deflate,predictor=horizontal]")" ;;
  tif-mask-png) echo "$work/flat.tif|out.png|$mask|$(vmask "$work/flat.tif" "$work/out.png")" ;;
  webp-mask-png) echo "$work/flat.webp|out.png|$mask|$(vmask "$work/flat.webp" "$work/out.png")" ;;
  jpg-mask-png) echo "$work/flat.jpg|out.png|$mask --tolerance 16|$(vmask "$work/flat.jpg" "$work/out.png")" ;;
  photo-change-png) echo "$work/photo.jpg|out.png|$recolour --png-level 0|vips copy $work/photo.jpg $work/out.png" ;;
  photo-change-png-fast) echo "$work/photo.jpg|out.png|$recolour --png-level 1|vips copy $work/photo.jpg $work/out.png[compression=1]" ;;
  photo-change-jpg) echo "$work/photo.jpg|out.jpg|$recolour|vips copy $work/photo.jpg $work/out.jpg[Q=88]" ;;
  photo-change-tif) echo "$work/photo.jpg|out.tif|$recolour|vips copy $work/photo.jpg $work/out.tif[compression=deflate,predictor=horizontal]" ;;
  esac
}

run() { # round, cores, job, tool, output, command
  out=$work/$5
  rm -f "$out"
  start=$(now_ms)
  eval "/usr/bin/time -f %M -o $work/peak.txt taskset -c $2 $6" >/dev/null 2>&1 || true
  end=$(now_ms)
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" $((end - start)) "$(tail -n 1 "$work/peak.txt")" \
    "$(stat -c %s "$out" 2>/dev/null || echo 0)" | tee -a "$log"
}

jobs=${JOBS:-flat-mask-png flat-mask-jpg flat-mask-tif tif-mask-png webp-mask-png jpg-mask-png photo-change-png photo-change-png-fast photo-change-jpg photo-change-tif}
for round in $(seq "$rounds"); do
  for cores in ${CORES:-0 0-1 0-3}; do
    for name in $jobs; do
      row=$(job "$name")
      in=${row%%|*}
      rest=${row#*|}
      output=${rest%%|*}
      rest=${rest#*|}
      args=${rest%%|*}
      vips_cmd=${rest#*|}
      run "$round" "$cores" "$name" pelorin "$output" "$cli $args -o $work/$output $in"
      [ -n "${OTHER_CLI:-}" ] && run "$round" "$cores" "$name" other "$output" "$OTHER_CLI $args -o $work/$output $in"
      run "$round" "$cores" "$name" libvips "$output" "$vips_cmd"
    done
  done
done

printf '\ncores\tjob\ttool\tms\tpeak KB\tms / libvips\tpeak / libvips\tms / other\tpeak / other\n'
awk -F '\t' '
function median(list,   n, a, i, j, t) {
  n = split(list, a, " ")
  for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
  return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
{ ms[$1, $2, $3, $4] = $5; kb[$1, $2, $3, $4] = $6; key[$2 SUBSEP $3 SUBSEP $4] = 1; rounds[$1] = 1 }
END {
  for (k in key) {
    split(k, f, SUBSEP); t = ""; m = ""; tv = ""; mv = ""; to = ""; mo = ""
    for (r in rounds) {
      t = t " " ms[r, f[1], f[2], f[3]]; m = m " " kb[r, f[1], f[2], f[3]]
      if (ms[r, f[1], f[2], "libvips"] > 0) {
        tv = tv " " ms[r, f[1], f[2], f[3]] / ms[r, f[1], f[2], "libvips"]
        mv = mv " " kb[r, f[1], f[2], f[3]] / kb[r, f[1], f[2], "libvips"]
      }
      if (ms[r, f[1], f[2], "other"] > 0) {
        to = to " " ms[r, f[1], f[2], f[3]] / ms[r, f[1], f[2], "other"]
        mo = mo " " kb[r, f[1], f[2], f[3]] / kb[r, f[1], f[2], "other"]
      }
    }
    printf "%s\t%s\t%s\t%s\t%s\t%.2f\t%.2f\t%s\t%s\n", f[1], f[2], f[3], median(t), median(m), median(tv), median(mv),
      to == "" ? "-" : sprintf("%.2f", median(to)), mo == "" ? "-" : sprintf("%.2f", median(mo))
  }
}' "$log" | sort
