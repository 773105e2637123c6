#!/usr/bin/env bash
# Serves the packed page (out/orukademu-web.zip, or the zip given) on 127.0.0.1 with Python's static file
# server, from a folder of its own, and prints the address to open; Ctrl+C ends it. Any static server does as
# well: the page needs no special headers.
# Usage: tools/serve-web.sh [ZIP] [PORT]     (port 8019 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
zip=${1:-out/orukademu-web.zip}
port=${2:-8019}
[ -f "$zip" ] || { echo "error: no $zip; make it with tools/package-web.sh" >&2; exit 1; }
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
python3 -m zipfile -e "$zip" "$folder"
echo "==> Open http://127.0.0.1:$port/ (serving $zip from $folder; Ctrl+C ends)"
python3 -m http.server --bind 127.0.0.1 --directory "$folder" "$port"
