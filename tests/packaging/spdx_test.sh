#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every source, script and build file names its licence in an SPDX line near its top.
set -euo pipefail
root=${1:?usage: spdx_test.sh SOURCE_DIR}
cd "$root"
missing=$(find src tests bench fuzz scripts cmake data .ci python \
  \( -name '*.cpp' -o -name '*.h' -o -name '*.sh' -o -name '*.cmake' -o -name CMakeLists.txt \
     -o -name '*.html' -o -name '*.xml' -o -name '*.desktop' -o -name '*.svg' -o -name '*.1' -o -name run -o -name '*.py' -o -name '*.pyi' \) \
  -not -path '*/fuzz-regressions/*' -type f -print | sort | while read -r f; do
    head -n 3 "$f" | grep -q 'SPDX-License-Identifier: MIT' || echo "$f"
  done)
for f in CMakeLists.txt run.sh test.sh; do
  head -n 3 "$f" | grep -q 'SPDX-License-Identifier: MIT' || missing+=$'\n'"$f"
done
if [ -n "${missing//[$'\n']/}" ]; then
  echo "No SPDX line in:"
  echo "$missing"
  exit 1
fi
