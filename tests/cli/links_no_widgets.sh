#!/bin/sh
# SPDX-License-Identifier: MIT
# links_no_widgets.sh PROGRAM PROGRAM_GRAPH WINDOW_GRAPH
# The batch command links no widgets: neither Qt Widgets among its shared libraries nor, through the
# target graph, any library of ours that uses them. The window's graph must show Qt Widgets, or the
# graph was not read as it should be.
set -eu
program=$1 graph=$2 window=$3
readelf -d "$program" | grep -q NEEDED
if readelf -d "$program" | grep NEEDED | grep -q Widgets; then
  echo "$program needs Qt Widgets" >&2
  exit 1
fi
grep -qx Qt6::Widgets "$window" || { echo "no Qt6::Widgets in $window: the graph is not read" >&2; exit 1; }
grep -qx pelorin_codec "$graph" || { echo "no pelorin_codec in $graph: the graph is not read" >&2; exit 1; }
if grep -i widgets "$graph"; then
  echo "$program links the above through its target graph" >&2
  exit 1
fi
