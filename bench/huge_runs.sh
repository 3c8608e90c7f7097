#!/bin/sh
# SPDX-License-Identifier: MIT
# The largest mask job: a flat 100,000 x 100,000 PNG (made by bench/huge_png.py, never stored)
# through mask to a 1-bit PNG, beside the same picture at 6000 x 4000, on 1, 2 and 4 cores (taskset),
# ROUNDS rounds. One line per run: round, cores, size, milliseconds, peak memory in KB (GNU time),
# milliseconds per megapixel; then per cores the medians and the large job's time per megapixel over
# the small one's.
#
#   bench/huge_runs.sh BUILD_DIR WORK_DIR [ROUNDS]
#   SIZES="6000x4000 100000x100000" CORES="0 0-1 0-3"
set -eu
build=$1
work=$2
rounds=${3:-1}
here=$(dirname "$0")
mkdir -p "$work"
log=$work/huge_runs.txt
: >"$log"
now_ms() { echo $(($(date +%s%N) / 1000000)); }

sizes=${SIZES:-6000x4000 100000x100000}
for size in $sizes; do
  [ -e "$work/huge$size.png" ] || python3 "$here/huge_png.py" "$work/huge$size.png" "${size%x*}" "${size#*x}"
done
for round in $(seq "$rounds"); do
  for cores in ${CORES:-0 0-1 0-3}; do
    for size in $sizes; do
      rm -f "$work/mask.png"
      start=$(now_ms)
      /usr/bin/time -f %M -o "$work/peak.txt" taskset -c "$cores" "$build/bin/pelorin-cli" mask --find 200,30,30 \
        --force -q -o "$work/mask.png" "$work/huge$size.png"
      end=$(now_ms)
      mp=$(echo "$size" | awk -Fx '{ print $1 * $2 / 1e6 }')
      printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$round" "$cores" "$size" $((end - start)) "$(tail -n 1 "$work/peak.txt")" \
        "$(awk -v t=$((end - start)) -v m="$mp" 'BEGIN { printf "%.3f", t / m }')" | tee -a "$log"
    done
  done
done
rm -f "$work/mask.png"

printf '\ncores\tsize\tms\tpeak KB\tms/MP\n'
awk -F '\t' '
function median(list,   n, a, i, j, t) {
  n = split(list, a, " ")
  for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
  return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
{ ms[$2, $3] = ms[$2, $3] " " $4; kb[$2, $3] = kb[$2, $3] " " $5; per[$2, $3] = per[$2, $3] " " $6; key[$2 SUBSEP $3] = 1 }
END { for (k in key) { split(k, f, SUBSEP); printf "%s\t%s\t%s\t%s\t%s\n", f[1], f[2], median(ms[k]), median(kb[k]), median(per[k]) } }
' "$log" | sort
