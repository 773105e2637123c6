#!/usr/bin/env bash
# Cross-builds the Windows program and its tests with MinGW-w64 into build-windows/ and runs them under Wine:
# the core's and the scene's unit tests, and the player cases against orukademu.exe on Xvfb + openbox.
# The player cases need the Linux build's window-closing helper: give the Linux build folder (default build/).
# Arguments after it are passed to ctest. Usage: tools/test-windows.sh [LINUX_BUILD] [CTEST_ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
linux_build=$(realpath "${1:-build}")
shift || true
jobs=$(nproc)

tools/install-deps.sh windows
echo "==> Cross-building for Windows into build-windows/"
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORUKADEMU_CLOSE_HELPER="$linux_build/tests/send_close_request"
cmake --build build-windows -j"$jobs"
tools/make-wine-prefix.sh "$PWD/build-windows/wine-template"
# The unit tests' own prefix, afresh each run from the template, and its wineserver, for this run only.
trap 'code=$?; tools/wine-units.sh end build-windows || true; exit $code' EXIT
tools/wine-units.sh start build-windows
echo "==> Running the Windows tests under Wine"
(cd build-windows && ctest --output-on-failure -j"$jobs" "$@")
