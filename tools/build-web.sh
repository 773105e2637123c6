#!/usr/bin/env bash
# Builds the page with Debian's emscripten into build-web/ (its files in build-web/page/), installing what it
# needs: first the Linux build's tools in LINUX_BUILD (default build-web-host/), which write the Shift-JIS
# table and the glyph sheet with the Linux parts' own conversion and font (and, for the tests, the opening
# music as the Linux build mixes it), then the web tree. Offline: no emscripten port is used.
# Usage: tools/build-web.sh [LINUX_BUILD] [BUILD_TYPE]     (MinSizeRel by default)
set -euo pipefail
cd "$(dirname "$0")/.."
host=${1:-build-web-host}
type=${2:-Release}
jobs=$(nproc)

tools/install-deps.sh web
# emcc runs its JavaScript tools with the node on PATH, which finds Debian's node modules (acorn) only here
# when it is not Debian's own node.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

echo "==> Building the Linux build's text and sound tools into $host/"
cmake -S . -B "$host" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$host" -j"$jobs" --target web_text_data web_reference_sound
host=$(realpath "$host")

echo "==> Building the page with emscripten into build-web/"
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE="$type" -DORUKADEMU_WEB_TEXT_TOOL="$host/web_text_data" \
  -DORUKADEMU_WEB_REFERENCE_SOUND_TOOL="$host/web_reference_sound" >/dev/null
cmake --build build-web -j"$jobs"
