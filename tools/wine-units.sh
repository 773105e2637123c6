#!/usr/bin/env bash
# The Wine prefix the Windows unit tests share (TREE/wine-units, see cmake/windows_tests.cmake) and its
# wineserver, around one ctest run in the Windows build tree TREE (default build-windows).
#   start: ends what is left of an earlier run, copies the prefix afresh from TREE/wine-template and starts its
#          wineserver, persistent (-p): left to itself, a wineserver ends 3 s after its last program, and one
#          in the middle of ending refuses to start programs, which a test starting then would need.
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
    ;;
  end) end ;;
  *) echo "usage: $0 start|end [TREE]" >&2; exit 2 ;;
esac
