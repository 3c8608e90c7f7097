#!/bin/bash
# SPDX-License-Identifier: MIT
# A Slurm array job: each task masks its shard of ./list into masks/. Submit it from the folder
# that holds the list:  sbatch --array=1-16 mask.sbatch
# pelorin-cli uses the cores and memory below, as the job's CPU set and cgroup give them.
#SBATCH --job-name=pelorin-mask
#SBATCH --cpus-per-task=4
#SBATCH --mem=8G
#SBATCH --time=02:00:00
#SBATCH --output=pelorin-mask-%A_%a.log
set -euo pipefail
: "${SLURM_ARRAY_TASK_ID:?submit with sbatch --array=1-N}"
# The part of the list for this task: the array's indices counted from 1, however it was numbered.
shard=$((SLURM_ARRAY_TASK_ID - ${SLURM_ARRAY_TASK_MIN:-1} + 1))
exec pelorin-cli mask --find white --files-from list -0 --shard "$shard/$SLURM_ARRAY_TASK_COUNT" \
  --keep-folders --skip-existing --quiet --out-dir masks
