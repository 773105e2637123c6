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

start_from_desktop_entry "$entry" "$prefix/bin/orukademu" "under the prefix"
[ ! -e "$prefix/share/orukademu/Log.txt" ] && pass "nothing written under the prefix" || fail "Log.txt under the prefix"

[ -n "${wid:-}" ] && close_game "$wid"

finish
