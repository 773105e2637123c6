#!/usr/bin/env bash
# The Wine prefix the Windows unit tests share (TREE/wine-units, see cmake/windows_tests.cmake) and its
# wineserver, around one ctest run in the Windows build tree TREE (default build-windows).
#   start: ends what is left of an earlier run, copies the prefix afresh from TREE/wine-template and starts its
#          wineserver, persistent (-p): left to itself, a wineserver ends 3 s after its last program, and one
#          in the middle of ending refuses to start programs, which a test starting then would need. Then
#          wineboot starts the session's own programs (services, the desktop) with no output of a test's to
#          hold: started by a test, they would keep its stderr open for as long as they run, and ctest's test
#          listing waits for that to close.
#   end:   ends that wineserver and every program it still has, and waits until it is gone.
# Usage: tools/wine-units.sh start|end [TREE]
set -euo pipefail
tree=$(realpath "${2:-build-windows}")
prefix=$tree/wine-units
end() {
  if [ -d "$prefix" ]; then
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    WINEPREFIX=$prefix wineserver -w
  fi
}
case "${1:-}" in
  start)
    [ -f "$tree/wine-template/.made" ] || { echo "error: no Wine prefix in $tree/wine-template" >&2; exit 2; }
    end
    rm -rf "$prefix"
    cp -a "$tree/wine-template" "$prefix"
    WINEPREFIX=$prefix wineserver -p
    WINEPREFIX=$prefix WINEDEBUG=-all wine wineboot </dev/null >/dev/null 2>&1
    ;;
  end) end ;;
  *) echo "usage: $0 start|end [TREE]" >&2; exit 2 ;;
esac
