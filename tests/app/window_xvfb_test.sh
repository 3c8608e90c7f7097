#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts the built program in a real X window (Xvfb, openbox, the xcb platform), finds the window
# titled "Pelorin", takes a screenshot, then closes it through the quit prompt: Esc keeps it open,
# Return (OK) ends the program.
set -u
program=${1:?program}
outdir=${2:-.}
for tool in Xvfb openbox xdotool import convert compare; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done

fail() { echo "FAIL: $*"; exit 1; }
disp=:$((500 + $$ % 400))
Xvfb "$disp" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 & xpid=$!
trap 'kill $ppid $wpid $xpid 2>/dev/null; wait 2>/dev/null' EXIT
export DISPLAY=$disp QT_QPA_PLATFORM=xcb
sleep 0.7
openbox >/dev/null 2>&1 & wpid=$!
sleep 0.5
# A picture far larger than the area, with one patch of the colour to find near its far corner.
work=$(mktemp -d) || fail "no temporary folder"
trap 'kill $ppid $wpid $xpid 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
convert -size 3000x2000 gradient:red-blue -fill '#123456' -draw 'rectangle 2800,1850 2950,1950' \
  "$work/big.png" || fail "could not make the big picture"
# The reference mask, computed apart: the patch black, everything else white.
convert "$work/big.png" -fill white +opaque '#123456' -fill black -opaque '#123456' "$work/reference.png"

# A first start: no size, place or recent files kept from an earlier run.
export XDG_CONFIG_HOME="$work/config"
"$program" "$work/big.png" >"$outdir/window_xvfb_test.log" 2>&1 & ppid=$!

win=
for _ in $(seq 300); do
  # The title names the file first: "big.png – Pelorin".
  win=$(xdotool search --onlyvisible --name '^big\.png.*Pelorin$' 2>/dev/null | head -n 1)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || fail "no window titled big.png – Pelorin appeared"
# The desktop entry names the window's class, so that docks join the window to its launcher.
if command -v xprop >/dev/null; then
  class=$(xprop -id "$win" WM_CLASS | sed 's/^[^=]*= *//')
  [ "$class" = '"pelorin", "Pelorin"' ] || fail "WM_CLASS is $class"
  entry="$(dirname "$0")/../../data/io.github.pelorin.Pelorin.desktop"
  grep -qx 'StartupWMClass=Pelorin' "$entry" || fail "the desktop entry's StartupWMClass is not the window's class"
fi
xdotool windowactivate --sync "$win" 2>/dev/null
sleep 0.5
import -window root "$outdir/window_xvfb_test.png" || fail "screenshot failed"

# Scroll to the far corner with the picture focused, pick the patch, run, save as BMP.
eval "$(xdotool getwindowgeometry --shell "$win")"
menu=$(( HEIGHT - 410 - 22 ))  # the menu bar: what is left above the design area and the status line
xdotool mousemove $((X + 128 + 200)) $((Y + 80 + 100)) click 1
sleep 0.3
xdotool key End
sleep 0.3
xdotool mousemove $((X + 128 + 380)) $((Y + menu + 80 + 200)) click 1
sleep 0.3
xdotool key Return
sleep 1
import -window root "$outdir/window_xvfb_test_run.png"
xdotool key ctrl+s
sleep 1.5
xdotool type --delay 20 "$work/mask.bmp"
xdotool key Return
for _ in $(seq 50); do [ -s "$work/mask.bmp" ] && break; sleep 0.1; done
[ -s "$work/mask.bmp" ] || fail "the mask was not saved"
differ=$(compare -metric AE "$work/mask.bmp" "$work/reference.png" null: 2>&1)
[ "$differ" = 0 ] || fail "the saved mask differs from the reference in $differ pixels"

prompt_open() {
  for _ in $(seq 100); do
    # Titles are compared as bytes: xdotool's own pattern match of non-ASCII text depends on the locale.
    xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | grep -qxF '終了確認' && return 0
    sleep 0.1
  done
  return 1
}

# Alt+F4 to the active main window; on a loaded or freshly set-up machine the first key can arrive
# before the window manager has given it the focus, so a key that showed nothing is sent again.
ask_to_close() {
  for _ in 1 2 3; do
    xdotool windowactivate --sync "$win" 2>/dev/null
    sleep 0.3
    xdotool key alt+F4
    prompt_open && return 0
  done
  return 1
}

ask_to_close || fail "Alt+F4 showed no quit prompt"
xdotool key Escape
sleep 0.5
kill -0 "$ppid" 2>/dev/null || fail "Esc in the prompt ended the program"

ask_to_close || fail "second Alt+F4 showed no quit prompt"
xdotool key Return
for _ in $(seq 50); do
  kill -0 "$ppid" 2>/dev/null || { wait "$ppid"; echo "PASS: big picture scrolled, picked, run and saved; prompt kept it on Esc, OK ended it"; exit 0; }
  sleep 0.1
done
fail "OK in the quit prompt did not end the program"
