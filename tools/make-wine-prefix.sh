#!/usr/bin/env bash
# Makes the Wine prefix the Windows tests run in (wineboot -i, about 10 s), once: at DIR, unless it is there.
# Never the user's own ~/.wine. Usage: tools/make-wine-prefix.sh DIR
set -euo pipefail
prefix=${1:?usage: $0 DIR}
if [ -f "$prefix/system.reg" ] && [ -f "$prefix/.made" ]; then
  exit 0
fi
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
echo "==> Making the Wine prefix for the Windows tests in $prefix"
# Without a display, and without the Mono and Gecko installers, which the game needs neither of.
env -u DISPLAY WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
# wineboot returns before the prefix is written out: wait for its wineserver to end.
WINEPREFIX="$prefix" wineserver -w
touch "$prefix/.made"
