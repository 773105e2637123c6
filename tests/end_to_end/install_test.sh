#!/usr/bin/env bash
# Installs the built game under a fresh prefix and starts it the way the desktop does, from its desktop entry:
# the entry is valid, the game finds its pictures and music, and its log lands in the user's state folder.
# Usage: install_test.sh BUILD_FOLDER SEND_CLOSE_REQUEST
set -uo pipefail
build=$1 send_close_request=$2

source "$(dirname "$0")/common.sh"

prefix="$work/prefix with space"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
entry="$prefix/share/applications/orukademu.desktop"
for file in bin/orukademu share/orukademu/画像/orukademuTitleBack01.jpg share/orukademu/音楽/orukademuOP.mp3 \
  share/icons/hicolor/128x128/apps/orukademu.png; do
  [ -e "$prefix/$file" ] && pass "installed $file" || fail "missing $file"
done
desktop-file-validate "$entry" && pass "desktop entry is valid" || fail "desktop-file-validate refused the entry"

start_xvfb
export SDL_AUDIODRIVER=dummy
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
unset XDG_STATE_HOME
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"

# Start it as the desktop would: the entry's Exec line, from a folder that is not the game's.
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ "$exec_line" = "$prefix/bin/orukademu" ] && pass "Exec names the installed launcher" || fail "Exec=$exec_line"
(cd / && exec "$exec_line") &
game_pid=$!
find_window() { wid=$(xdotool search --onlyvisible --name 'オルカデム' 2>/dev/null | head -n 1); [ -n "$wid" ]; }
wait_for 20 find_window && pass "the window appeared" || fail "no window appeared"

log="$HOME/.local/state/orukademu/Log.txt"
loaded() { grep -q 'Image: loaded' "$log" 2>/dev/null && grep -q 'Sound: loaded' "$log"; }
wait_for 10 loaded && pass "picture and music found; the log is in the state folder" ||
  { fail "the log in $log does not show both assets loaded:"; cat "$log" 2>/dev/null; }
[ ! -e "$prefix/share/orukademu/Log.txt" ] && pass "nothing written under the prefix" || fail "Log.txt under the prefix"

[ -n "${wid:-}" ] && close_game "$wid"

finish
