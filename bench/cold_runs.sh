#!/bin/sh
# SPDX-License-Identifier: MIT
# The flat mask job (open a flat PNG, mask one colour, save) as a user meets it: cold, a fresh process
# after a pause in which the system may take back free memory; churned, straight after another
# process wrote and freed CHURN_MB of memory; warm, straight after the same job. pelorin-cli beside
# libvips, ImageMagick, GraphicsMagick and OpenCV where installed (and another pelorin-cli given as
# OTHER_CLI), each state of each tool once a round, the tools in turn. Prints one line per run:
# round, picture, output, tool, state, milliseconds, peak memory (KB), output bytes; then the medians
# of the times and of the ratios taken within each round.
#
#   bench/cold_runs.sh BUILD_DIR WORK_DIR [ROUNDS] [PAUSE_SECONDS]
#   SIZES="6000x4000 16384x16384" OUTPUTS="png jpg" CHURN_MB=512 OTHER_CLI=path/pelorin-cli
#   TOOLS="pelorin other libvips ImageMagick GraphicsMagick OpenCV"
set -eu
build=$1
work=$2
rounds=${3:-3}
pause=${4:-20}
mkdir -p "$work"
log=$work/runs.txt
: >"$log"

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# tool, input, output: the command line of that tool for the job, or nothing where it is missing.
command_of() {
  quality=
  case $3 in *.jpg) quality="-quality 88" ;; esac
  case $1 in
  pelorin) echo "$build/bin/pelorin-cli mask --find 200,30,30 --force -q -o $3 $2" ;;
  other) [ -n "${OTHER_CLI:-}" ] && echo "$OTHER_CLI mask --find 200,30,30 --force -q -o $3 $2" ;;
  libvips) command -v vips >/dev/null &&
    echo "sh -c 'vips relational_const $2 $work/t1.v equal \"200 30 30\" && vips bandbool $work/t1.v $work/t2.v and && vips invert $work/t2.v $3'" ;;
  ImageMagick) [ -x /usr/bin/convert ] &&
    echo "/usr/bin/convert $2 -fill white +opaque 'rgb(200,30,30)' -fill black -opaque 'rgb(200,30,30)' $quality $3" ;;
  GraphicsMagick) command -v gm >/dev/null &&
    echo "gm convert $2 -fill black -opaque 'rgb(200,30,30)' -threshold 1 $quality $3" ;;
  OpenCV) /usr/bin/python3 -c 'import cv2' 2>/dev/null &&
    echo "/usr/bin/python3 -c 'import cv2, sys; m = cv2.inRange(cv2.imread(sys.argv[1]), (30, 30, 200), (30, 30, 200)); cv2.imwrite(sys.argv[2], 255 - m, [cv2.IMWRITE_JPEG_QUALITY, 88])' $2 $3" ;;
  esac
}

run() { # round, picture, output, tool, state, command
  out=$work/out.$3
  rm -f "$out"
  start=$(now_ms)
  eval "/usr/bin/time -f %M -o $work/peak.txt $6" >/dev/null 2>&1 || true
  end=$(now_ms)
  bytes=$(stat -c %s "$out" 2>/dev/null || echo 0)
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" "$5" $((end - start)) \
    "$(tail -n 1 "$work/peak.txt")" "$bytes" | tee -a "$log"
}

# A failed churn (no memory for it on a busy machine) leaves the churned run a plain one.
churn() { /usr/bin/python3 -c "x = bytes(range(256)) * (${CHURN_MB:-512} * 4096)" 2>/dev/null || true; }

for size in ${SIZES:-6000x4000 16384x16384}; do
  picture=$work/flat$size.png
  [ -e "$picture" ] || "$build/bench/bench_pictures" "$picture" "${size%x*}" "${size#*x}" 2>/dev/null
done
for round in $(seq "$rounds"); do
  for size in ${SIZES:-6000x4000 16384x16384}; do
    for output in ${OUTPUTS:-png}; do
      for tool in ${TOOLS:-pelorin other libvips ImageMagick GraphicsMagick OpenCV}; do
        # The other tools hold a large picture at 8 or 16 bytes a pixel: the big one for libvips only.
        [ "$size" != 6000x4000 ] && [ "$tool" != pelorin ] && [ "$tool" != other ] && [ "$tool" != libvips ] &&
          continue
        cmd=$(command_of "$tool" "$work/flat$size.png" "$work/out.$output") || continue
        [ -n "$cmd" ] || continue
        sleep "$pause"
        run "$round" "$size" "$output" "$tool" cold "$cmd"
        run "$round" "$size" "$output" "$tool" warm "$cmd"
        churn
        run "$round" "$size" "$output" "$tool" churned "$cmd"
      done
    done
  done
done

# Medians over the rounds: each tool's times, its cold and churned runs against its warm one, and
# pelorin-cli against each other tool in the same state.
printf '\npicture\toutput\ttool\tcold ms\twarm ms\tchurned ms\tcold/warm\tchurned/warm\tpelorin/tool cold\twarm\tchurned\n'
awk -F '\t' '
function median(list,   n, a, i, j, t) {
  n = split(list, a, " ")
  for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
  return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
{ ms[$1 SUBSEP $2 SUBSEP $3 SUBSEP $4 SUBSEP $5] = $6; key[$2 SUBSEP $3 SUBSEP $4] = 1; rounds[$1] = 1
  times[$2 SUBSEP $3 SUBSEP $4 SUBSEP $5] = times[$2 SUBSEP $3 SUBSEP $4 SUBSEP $5] " " $6 }
END {
  for (k in key) {
    split(k, f, SUBSEP); cw = ""; chw = ""; vc = ""; vw = ""; vch = ""
    for (r in rounds) {
      w = ms[r, f[1], f[2], f[3], "warm"]
      if (w > 0) { cw = cw " " ms[r, f[1], f[2], f[3], "cold"] / w; chw = chw " " ms[r, f[1], f[2], f[3], "churned"] / w }
      p = r SUBSEP f[1] SUBSEP f[2] SUBSEP "pelorin"
      if (ms[r, f[1], f[2], f[3], "cold"] > 0) {
        vc = vc " " ms[p, "cold"] / ms[r, f[1], f[2], f[3], "cold"]
        vw = vw " " ms[p, "warm"] / ms[r, f[1], f[2], f[3], "warm"]
        vch = vch " " ms[p, "churned"] / ms[r, f[1], f[2], f[3], "churned"]
      }
    }
    printf "%s\t%s\t%s\t%s\t%s\t%s\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\n", f[1], f[2], f[3],
      median(times[k SUBSEP "cold"]), median(times[k SUBSEP "warm"]), median(times[k SUBSEP "churned"]),
      median(cw), median(chw), median(vc), median(vw), median(vch)
  }
}' "$log" | sort
