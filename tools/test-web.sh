#!/usr/bin/env bash
# Builds and packs the page (tools/package-web.sh, with the Linux build's text and sound tools from
# LINUX_BUILD, default build/) and runs its tests: the core's, the scene's and the web parts' unit tests under
# node, and the player cases against out/orukademu-web.zip served on 127.0.0.1 in headless Chromium and in headless
# Firefox ESR (puppeteer-core installed by npm ci into build-web/firefox-driver/ first).
# Arguments after LINUX_BUILD are passed to ctest. Usage: tools/test-web.sh [LINUX_BUILD] [CTEST_ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
linux_build=${1:-build}
shift || true

tools/package-web.sh "$linux_build"
echo "==> Running the page's tests"
(cd build-web && ctest --output-on-failure -j"$(nproc)" "$@")
