#!/usr/bin/env bash
# Plays the title sequence on a virtual X display, for machines without one: the scroll-in and a few blinks of
# the prompt, then saves a screenshot of the title screen and the sound it played.
# Usage: tools/play-headless.sh GAME ASSETS_FOLDER OUTPUT_FOLDER
set -euo pipefail
game=$(realpath "$1") assets=$(realpath "$2")
mkdir -p "$3"
out=$(realpath "$3")
screenshot="$out/title-screen.png" sound="$out/title-sound.wav" raw="$out/title-sound.raw"

work=$(mktemp -d)
xvfb_pid= game_pid=
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null && wait "$game_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work" "$raw"
}
trap cleanup EXIT

echo "==> Starting a virtual X display (Xvfb)"
# -noreset: the server would otherwise reset whenever its last client leaves, closing the game should it be
# halfway through connecting just then (xdotool comes and goes while it looks for the window).
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
# The number comes with a newline once clients can connect.
for _ in $(seq 100); do grep -q '^[0-9][0-9]*$' "$work/display" && break; sleep 0.1; done
grep -q '^[0-9][0-9]*$' "$work/display" || { echo "error: Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

echo "==> Playing the title sequence on display $DISPLAY, its sound going to a file"
rm -f "$raw"
(cd "$assets" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$raw" exec "$game") >"$work/game.log" 2>&1 &
game_pid=$!
window=
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --pid "$game_pid" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  if ! kill -0 "$game_pid" 2>/dev/null; then
    echo "error: the game ended at start; its Log.txt ($assets/Log.txt) and output:" >&2
    cat "$assets/Log.txt" "$work/game.log" >&2 2>/dev/null
    exit 1
  fi
  sleep 0.1
done
[ -n "$window" ] || { echo "error: the game's window did not appear; see $assets/Log.txt" >&2; exit 1; }

# The scroll-in takes 400 frames (6.7 s at 60 Hz); the prompt blinks every 51 frames. Watch three blinks,
# then keep the first screenshot that shows the prompt (on a busy machine frames come later: up to a minute).
echo "==> Watching the scroll-in and three blinks of the prompt (about 10 s)"
sleep 9.5
shown=
deadline=$((SECONDS + 60))
while [ "$SECONDS" -lt "$deadline" ]; do
  import -window "$window" "$work/shot.png"
  if [ "$(convert "$work/shot.png" -crop 224x16+200+240 -format '%[fx:maxima.r>0.99]' info:)" = 1 ]; then
    shown=yes
    break
  fi
  sleep 0.05
done
mv "$work/shot.png" "$screenshot"
[ -n "$shown" ] || echo "warning: no screenshot caught the prompt shown; the last one is kept"

kill "$game_pid"
wait "$game_pid" || true
game_pid=
sox -q -t raw -r 44100 -e signed -b 16 -c 2 -L "$raw" "$sound"

echo "==> Done. The title screen: $screenshot"
echo "==> The sound it played:   $sound"
