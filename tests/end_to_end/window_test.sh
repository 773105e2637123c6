#!/usr/bin/env bash
# The built game on a virtual X display: its window, a second copy, closing, and no display at all.
# Usage: window_test.sh GAME ASSETS_FOLDER SEND_CLOSE_REQUEST
set -uo pipefail
game=$1 assets=$2 send_close_request=$3

source "$(dirname "$0")/common.sh"
start_xvfb
# A private lock folder, so that other runs on this machine cannot interfere.
export XDG_RUNTIME_DIR="$work/runtime" SDL_AUDIODRIVER=dummy LC_ALL=C.UTF-8
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir "$work/game" && cp -r "$assets"/. "$work/game"/ && cd "$work/game"

"$game" &
game_pid=$!
find_window() { wid=$(xdotool search --onlyvisible --pid "$game_pid" 2>/dev/null | head -n 1); [ -n "$wid" ]; }
if ! wait_for 20 find_window; then
  echo "FAILED: no window appeared; Log.txt:"; cat Log.txt; exit 1
fi

caption='オルカデム(開発中)'
name=$(xprop -id "$wid" _NET_WM_NAME)
[ "$name" = "_NET_WM_NAME(UTF8_STRING) = \"$caption\"" ] && pass "UTF-8 caption" || fail "UTF-8 caption: $name"
legacy=$(xprop -id "$wid" WM_NAME)
case "$legacy" in *"\"$caption\""*) pass "legacy caption";; *) fail "legacy caption: $legacy";; esac
# The window's own icon, built into the program: data/icons' 48 and 32 pixel pictures, opaque, pixel for pixel.
icon=$(python3 - "$(dirname "$0")/../../data/icons" <<PY
import struct, sys
listing = """$(xprop -id "$wid" -notype 32c _NET_WM_ICON)"""
words = [int(word) for word in listing.split("=", 1)[1].replace(",", " ").split()] if "=" in listing else []
sizes, at = [], 0
while at + 2 <= len(words):
    width, height = words[at], words[at + 1]
    pixels = words[at + 2:at + 2 + width * height]
    with open("%s/orukademu-%d.bmp" % (sys.argv[1], width), "rb") as file:
        bmp = file.read()
    offset, = struct.unpack_from("<I", bmp, 10)
    rows = [bmp[offset + 4 * width * row:offset + 4 * width * (row + 1)] for row in range(height)][::-1]
    wanted = [0xFF000000 | struct.unpack_from("<I", row, 4 * x)[0] & 0xFFFFFF for row in rows for x in range(width)]
    sizes.append("%dx%d%s" % (width, height, "" if pixels == wanted else " (other pixels)"))
    at += 2 + width * height
print(" ".join(sizes) or "none")
PY
)
[ "$icon" = "48x48 32x32" ] && pass "window icon 48 and 32 px" || fail "window icon: $icon"
geometry=$(xwininfo -id "$wid")
size=$(awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}' <<<"$geometry")
[ "$size" = 600x400 ] && pass "client area 600 x 400" || fail "client area is $size"
place=$(awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print x "," y}' <<<"$geometry")
[ "$place" = 212,184 ] && pass "placed centred" || fail "placed at $place, not 212,184"
hints=$(xprop -id "$wid" WM_NORMAL_HINTS)
if grep -q 'minimum size: 600 by 400' <<<"$hints" && grep -q 'maximum size: 600 by 400' <<<"$hints"; then
  pass "fixed size"
else
  fail "size hints: $hints"
fi

# Frames reach the window by the path the game chose (or was told to take), and show the picture rising.
path="through the window surface"
[ "${ORUKADEMU_PRESENT:-}" = renderer ] && path="through renderer"
grep -q "Frames shown $path" Log.txt && pass "frames shown $path" || { fail "not shown $path:"; cat Log.txt; }
picture_rising() {
  import -window "$wid" "$work/shot.png" 2>/dev/null &&
    [ "$(convert "$work/shot.png" -crop 600x8+0+392 -format '%[fx:mean>0.05]' info:)" = 1 ]
}
wait_for 20 picture_rising && pass "the picture rises into the window" || fail "the bottom of the window stays black"

# A second copy ends at once with -1 and leaves the first, and its log, alone.
log_before=$(stat -c %i Log.txt)
timeout 10 "$game" >"$work/second.out" 2>&1
second=$?
[ "$second" -eq 255 ] && pass "second copy exits -1" || fail "second copy exited $second"
# The same X server named otherwise, or another lock folder in the environment, is still the same display.
for other in "DISPLAY=$DISPLAY.0" "DISPLAY=unix$DISPLAY" "XDG_RUNTIME_DIR=$work" "XDG_RUNTIME_DIR="; do
  timeout 10 env "$other" "$game" >"$work/second.out" 2>&1
  second=$?
  [ "$second" -eq 255 ] && pass "second copy with $other exits -1" || fail "second copy with $other exited $second"
done
kill -0 "$game_pid" 2>/dev/null && pass "first copy runs on" || fail "first copy is gone"
[ "$(stat -c %i Log.txt)" = "$log_before" ] && pass "first copy's log untouched" || fail "Log.txt was replaced"

# Without a window manager, another client takes the focus (to the root window): the game stands still until
# a click in its window gives the focus back.
picture_y() {
  import -window "$wid" "$work/shot.png" 2>/dev/null &&
    convert "$work/shot.png" -crop 1x400+300+0 -depth 8 txt:- |
    awk 'NR > 1 && $0 !~ /#000000/ {split($1, at, "[,:]"); print at[2]; exit}'
}
standing_still() { local a b; a=$(picture_y); sleep 0.3; b=$(picture_y); [ -n "$a" ] && [ "$a" = "$b" ]; }
xdotool windowfocus "$(xwininfo -root | awk '/Window id:/ {print $4}')"
if wait_for 10 standing_still; then
  pass "without the focus the picture stands still at y = $(picture_y)"
  before=$(picture_y)
  xdotool mousemove --window "$wid" 300 100 click 1
  rising_again() { local y; y=$(picture_y); [ -n "$y" ] && [ "$y" -lt "$before" ]; }
  wait_for 10 rising_again && pass "a click in the window wakes it: y = $before, then $(picture_y)" ||
    fail "still standing at y = $before after a click in the window"
  grep -q 'Focus taken back on a click' Log.txt && pass "the log says the focus was taken back" ||
    fail "the log does not say the focus was taken back"
else
  fail "the picture did not stand still without the focus (or already stood at the top)"
fi

# The close button's request ends the game with 0.
close_game "$wid"
grep -q 'Closed by the window.s close request' Log.txt && grep -q 'Ended' Log.txt &&
  pass "the log records the close and the end" || { fail "log:"; cat Log.txt; }
grep -q $'\r$' Log.txt && pass "log lines end in CR LF" || fail "log lines do not end in CR LF"

# The window is black from the moment it appears, whatever lies beneath it (here a white root window): without
# its assets the game shows 400 black frames, which it never needs to send, so what shows is the window's own
# background.
xsetroot -solid white
mkdir "$work/empty" && cd "$work/empty"
"$game" &
game_pid=$!
if wait_for 20 find_window; then
  black_shots=0
  for _ in 1 2 3 4 5; do
    import -window "$wid" "$work/shot.png" 2>/dev/null &&
      [ "$(convert "$work/shot.png" -format '%[fx:maxima]' info:)" = 0 ] && black_shots=$((black_shots + 1))
    sleep 0.2
  done
  [ "$black_shots" -eq 5 ] && pass "the window is black from the start, over a white root window" ||
    fail "only $black_shots of 5 screenshots of the window without assets were black"
  close_game "$wid"
else
  fail "no window appeared without assets"
fi
cd "$work/game"

# Without a display nothing is shown and the exit code is -1.
env -u DISPLAY -u WAYLAND_DISPLAY timeout 10 "$game" >/dev/null 2>&1
code=$?
[ "$code" -eq 255 ] && pass "no display: exit -1" || fail "no display: exit $code"

finish
