#!/bin/sh
# SPDX-License-Identifier: MIT
# Masks every input of ./list over the hosts named in $HOSTS (comma-separated, default: this one),
# one shard a job. Run it in the folder that holds the list, on a file system that every host sees
# at the same path: --wd starts each job there, where a remote login would start in its home.
set -eu
shards=${SHARDS:-4}
seq 1 "$shards" | parallel --wd "$PWD" -S "${HOSTS:-:}" \
  pelorin-cli mask --find white --files-from list -0 --shard "{}/$shards" \
  --keep-folders --skip-existing --quiet --out-dir masks
