#!/usr/bin/env bash
# What ./run does without a display: plays the title sequence on a virtual display and keeps a screenshot of
# the title screen with the prompt shown, and the sound it played.
# Usage: headless_run_test.sh PLAY_HEADLESS GAME ASSETS_FOLDER
set -uo pipefail
play_headless=$1 game=$2 assets=$3

source "$(dirname "$0")/common.sh"

export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cp -r "$assets" "$work/assets"
env -u DISPLAY -u WAYLAND_DISPLAY "$play_headless" "$game" "$work/assets" "$work/out" >"$work/output" 2>&1
code=$?
cat "$work/output"
[ "$code" -eq 0 ] && pass "exit code 0" || fail "exit code $code"
grep -q "$work/out/title-screen.png" "$work/output" && grep -q "$work/out/title-sound.wav" "$work/output" &&
  pass "both paths printed" || fail "the paths were not printed"

size=$(identify -format '%wx%h' "$work/out/title-screen.png" 2>/dev/null)
[ "$size" = 600x400 ] && pass "screenshot of the 600 x 400 client area" || fail "screenshot size: $size"
prompt=$(convert "$work/out/title-screen.png" -crop 224x16+200+240 -format '%[fx:maxima.r>0.99]' info: 2>/dev/null)
[ "$prompt" = 1 ] && pass "the prompt is on the screenshot" || fail "no prompt on the screenshot"
sky=$(convert "$work/out/title-screen.png" -crop 600x20+0+0 -format '%[fx:mean>0.05]' info: 2>/dev/null)
[ "$sky" = 1 ] && pass "the picture stands at the top" || fail "the top of the screenshot is black"

seconds=$(soxi -D "$work/out/title-sound.wav" 2>/dev/null)
awk -v s="${seconds:-0}" 'BEGIN {exit !(s > 9)}' && pass "sound of ${seconds} s" || fail "sound of ${seconds:-no} s"
rms=$(sox "$work/out/title-sound.wav" -n trim 0.5 4 stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
awk -v r="${rms:-0}" 'BEGIN {exit !(r > 0.02)}' && pass "the opening music is in it (RMS $rms)" ||
  fail "the sound is silent where the music plays (RMS ${rms:-none})"

finish
