#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Draws every PNG size of the application icon from its one SVG source. The PNGs are committed, so
# only a change to the SVG needs this run again (rsvg-convert comes from librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../data/icons"
id=io.github.pelorin.Pelorin
for size in 16 24 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" --format png --output "$id-$size.png" "$id.svg"
done
