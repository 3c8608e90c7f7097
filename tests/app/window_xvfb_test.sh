#!/usr/bin/env bash
# Starts the built program in a real X window (Xvfb, openbox, the xcb platform), finds the window
# titled "Pelorin", takes a screenshot, then closes it through the quit prompt: Esc keeps it open,
# Return (OK) ends the program.
set -u
program=${1:?program}
outdir=${2:-.}
for tool in Xvfb openbox xdotool import; do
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
"$program" >"$outdir/window_xvfb_test.log" 2>&1 & ppid=$!

win=
for _ in $(seq 300); do
  win=$(xdotool search --onlyvisible --name '^Pelorin$' 2>/dev/null | head -n 1)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || fail "no window titled Pelorin appeared"
xdotool windowactivate --sync "$win" 2>/dev/null
sleep 0.5
import -window root "$outdir/window_xvfb_test.png" || fail "screenshot failed"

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
  kill -0 "$ppid" 2>/dev/null || { wait "$ppid"; echo "PASS: window shown, prompt kept it on Esc, OK ended it"; exit 0; }
  sleep 0.1
done
fail "OK in the quit prompt did not end the program"
