#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# run.sh called from another folder with a relative picture name: the program must start in the
# caller's folder and get the name as given, so that it opens the caller's file. The checkout is a
# copy of run.sh beside stand-ins for the installer, cmake and the program, so nothing is built.
# Usage: run_script_test.sh RUN_SH
set -euo pipefail
run_sh=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

checkout=$work/checkout
mkdir -p "$checkout/scripts" "$checkout/build-run/bin" "$work/tools" "$work/caller"
cp "$run_sh" "$checkout/run.sh"
printf '#!/usr/bin/env bash\necho "install $*" >>"%s/log"\n' "$work" >"$checkout/scripts/install-deps.sh"
printf '#!/usr/bin/env bash\necho "cmake $*" >>"%s/log"\n' "$work" >"$work/tools/cmake"
: >"$checkout/build-run/CMakeCache.txt"
cat >"$checkout/build-run/bin/pelorin" <<PROGRAM
#!/usr/bin/env bash
{ echo "cwd \$PWD"; for a in "\$@"; do echo "arg \$a"; done; [ -f "\$1" ] && echo "opens" || true; } >>"$work/log"
PROGRAM
chmod +x "$work/tools/cmake" "$checkout/build-run/bin/pelorin"
echo picture >"$work/caller/photo.png"

(cd "$work/caller" && PATH="$work/tools:$PATH" bash ../checkout/run.sh photo.png)

failed=0
expect() {
  grep -qxF -- "$1" "$work/log" || { echo "missing from the run: $1" >&2; failed=1; }
}
expect "install run"
expect "cwd $work/caller"
expect "arg photo.png"
expect "opens"
expect "cmake --build $checkout/build-run --parallel --target pelorin pelorin-cli"
[ "$failed" -eq 0 ] || { cat "$work/log" >&2; exit 1; }
echo "run.sh keeps the caller's folder"
