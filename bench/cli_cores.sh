#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# pelorin-cli on the cores a job is given: 15 large PNGs through mask under taskset -c 0-1, the
# default job count beside --jobs 2 (and beside another build's, when given), five rounds with
# the order turned each round; wall time and peak memory (GNU time's maximum resident set), and
# the medians.
# Usage: cli_cores.sh PELORIN_CLI [OTHER_PELORIN_CLI]
set -euo pipefail
new=$(realpath "$1")
old=${2:+$(realpath "$2")}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
python3 - <<'PY'
import struct, zlib
w, h = 6000, 4000
# Flat areas with some noise, as a scan of a drawing: large, and quick to write here.
row_a = b"\0" + bytes([250, 250, 250] * (w // 2) + [200, 30, 30] * (w - w // 2))
row_b = b"\0" + bytes([30, 30, 200] * (w // 3) + [250, 250, 250] * (w - w // 3))
rows = b"".join(row_a if (y // 97) % 2 else row_b for y in range(h))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))
for i in range(15):
    open(f"in{i:02d}.png", "wb").write(png)
PY
run() {  # label binary [options...]
  local label=$1 bin=$2
  shift 2
  rm -rf out
  /usr/bin/time -f "%e %M" -o t taskset -c 0-1 "$bin" mask --find 200,30,30 --quiet "$@" --out-dir out in*.png
  read -r seconds kib <t
  printf '%-28s %6.2f s %8d MB\n' "$label" "$seconds" $((kib / 1024))
}
configs=("default" "--jobs 2")
[ -n "$old" ] && configs+=("other build, default" "other build, --jobs 2")
for round in 1 2 3 4 5; do
  order=("${configs[@]}")
  if [ $((round % 2)) -eq 0 ]; then
    order=()
    for ((k = ${#configs[@]} - 1; k >= 0; k--)); do order+=("${configs[k]}"); done
  fi
  for label in "${order[@]}"; do
    case "$label" in
      "default") run "$label" "$new" ;;
      "--jobs 2") run "$label" "$new" --jobs 2 ;;
      "other build, default") run "$label" "$old" ;;
      "other build, --jobs 2") run "$label" "$old" --jobs 2 ;;
    esac
  done
done | tee runs
echo "medians:"
for label in "${configs[@]}"; do
  grep -F -- "$label " runs | grep -v "^other" >/dev/null 2>&1 || true
  awk -v l="$label" 'substr($0, 1, 28) == sprintf("%-28s", l) { print $(NF-3), $(NF-1) }' runs |
    sort -n | awk -v l="$label" '{ t[NR] = $1; m[NR] = $2 } END { printf "%-28s %6.2f s %8d MB\n", l, t[3], m[3] }'
done
