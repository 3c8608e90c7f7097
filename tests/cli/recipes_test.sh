#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs the recipes of examples/ as a job runner would: GNU parallel over "remote" logins that start
# in another folder (a stand-in ssh), a Slurm array and a Kubernetes Indexed Job by their
# variables. Every input must be done once, and the outputs must be byte for byte one run's.
# Usage: recipes_test.sh PELORIN_CLI EXAMPLES_DIR
set -euo pipefail
cli=$(realpath "$1")
examples=$(realpath "$2")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

mkdir -p "$tmp/bin" "$tmp/home" "$tmp/work"
ln -s "$cli" "$tmp/bin/pelorin-cli"
# ssh as a remote login runs a command: options and host dropped, the words joined and run by the
# shell in the login's home, not in the caller's folder.
cat >"$tmp/bin/stand-in-ssh" <<SSH
#!/bin/sh
while [ \$# -gt 0 ]; do
  case "\$1" in
    -l | -p | -o | -i | -F) shift 2 ;;
    --) shift; break ;;
    -*) shift ;;
    *) shift; break ;;
  esac
done
[ "\$1" = -- ] && shift
# A login starts with the account's own home and shell, whatever the caller had: GNU parallel
# runs the remote job with \$SHELL.
cd "$tmp/home" || exit 255
export HOME="$tmp/home" SHELL=/bin/sh
exec sh -c "\$*"
SSH
chmod +x "$tmp/bin/stand-in-ssh"
export PATH="$tmp/bin:$PATH"
# GNU parallel keeps its state under $HOME: this run's own, so a package build can run it too.
mkdir -p "$tmp/local-home"
export HOME="$tmp/local-home"

# Pictures of one name in several folders, and some with spaces.
cd "$tmp/work"
python3 - <<'PY'
import os, random, struct, zlib
random.seed(7)
def png(path, w, h):
    rows = b"".join(b"\0" + bytes(255 if (x + y) % 3 else random.getrandbits(8) for x in range(w * 3))
                    for y in range(h))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
for i in range(23):
    png(f"scans/part {i % 4}/{'x' if i % 2 else 'page'}{i // 4}.png", 30 + i, 20 + i)
PY
find scans -name '*.png' -print0 | sort -z >list
inputs=$(tr -cd '\0' <list | wc -c)

pelorin-cli mask --find white --files-from list -0 --keep-folders --quiet --out-dir reference
[ "$(find reference -type f | wc -l)" -eq "$inputs" ]

same_as_reference() {  # folder what
  if ! diff -r reference "$1" >/dev/null; then
    echo "$2: the outputs differ from one run's" >&2
    diff -r reference "$1" | head -n 20 >&2
    exit 1
  fi
  echo "$2: $inputs inputs, outputs as one run's"
}

# GNU parallel over two "remote" hosts. Without --wd every job starts in the login's home, where
# the relative list is not found: that is what a real remote login does.
if command -v parallel >/dev/null; then
  export PARALLEL="--ssh stand-in-ssh"
  if seq 1 2 | parallel -S host1,host2 pelorin-cli mask --find white --files-from list -0 \
    --shard {}/2 --keep-folders --quiet --out-dir masks 2>/dev/null; then
    echo "the stand-in ssh did not start the jobs elsewhere" >&2
    exit 1
  fi
  rm -rf masks
  HOSTS=host1,host2 SHARDS=4 sh "$examples/parallel/mask-over-hosts.sh"
  same_as_reference masks "GNU parallel with --wd"
  # A stopped run is run again: nothing is written twice.
  rm -f "masks/scans/part 1/x1.png"
  HOSTS=host1,host2 SHARDS=4 sh "$examples/parallel/mask-over-hosts.sh"
  same_as_reference masks "GNU parallel, run again"
  rm -rf masks
  unset PARALLEL
else
  echo "GNU parallel is not installed: its recipe is left out"
fi

# A Slurm array of 5 tasks, numbered from 3 as --array=3-7 does.
for id in 3 4 5 6 7; do
  SLURM_ARRAY_TASK_ID=$id SLURM_ARRAY_TASK_MIN=3 SLURM_ARRAY_TASK_COUNT=5 bash "$examples/slurm/mask.sbatch"
done
same_as_reference masks "Slurm array"
rm -rf masks

# The Kubernetes Indexed Job: each pod's command as the manifest gives it, in its working folder.
if ! python3 -c 'import yaml' 2>/dev/null; then
  echo "python3-yaml is not installed: the Kubernetes recipe is left out"
  exit 0
fi
manifest="$examples/kubernetes/mask-job.yaml"
read -r completions shards command < <(python3 - "$manifest" <<'PY'
import sys, yaml
job = yaml.safe_load(open(sys.argv[1]))
body = job["spec"]
assert job["kind"] == "Job" and body["completionMode"] == "Indexed"
box = body["template"]["spec"]["containers"][0]
env = {e["name"]: e["value"] for e in box.get("env", [])}
assert box["command"] == ["/bin/sh", "-c"] and box["workingDir"] == "/data"
print(body["completions"], env["SHARDS"], box["args"][0])
PY
)
[ "$completions" = "$shards" ]
for ((index = 0; index < completions; index++)); do
  JOB_COMPLETION_INDEX=$index SHARDS=$shards sh -c "$command"
done
same_as_reference masks "Kubernetes Indexed Job of $completions"
