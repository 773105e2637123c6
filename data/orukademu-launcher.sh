#!/bin/sh
# Starts the installed game in a folder of the user's own, where its pictures and music are reachable as
# 画像 and 音楽 and where it writes its Log.txt: $XDG_STATE_HOME/orukademu (~/.local/state/orukademu).
set -eu
here=$(dirname "$(readlink -f "$0")")
share=$(readlink -f "$here/@RELATIVE_GAME_DATADIR@")
game="$here/@RELATIVE_LIBEXECDIR@/orukademu/orukademu"

state="${XDG_STATE_HOME:-${HOME:?HOME is not set}/.local/state}/orukademu"
mkdir -p "$state"
chmod 700 "$state"
for folder in 画像 音楽; do
  # A link of ours is pointed at this installation; anything else the user put there is left alone.
  if [ -L "$state/$folder" ] || [ ! -e "$state/$folder" ]; then
    ln -sfn "$share/$folder" "$state/$folder"
  fi
done
cd "$state"
exec "$game" "$@"
