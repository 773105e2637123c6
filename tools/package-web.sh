#!/usr/bin/env bash
# Builds the page (tools/build-web.sh, installing what it needs) and packs it for any static web server:
# out/orukademu-web.zip with index.html at its root, orukademu.js, orukademu.wasm, page.js, page.css, the glyph
# sheet glyphs.bin, 画像/orukademuTitleBack01.jpg and 音楽/orukademuOP.mp3. Unzipped and served as it is (no
# special headers), it plays; tools/serve-web.sh serves it on 127.0.0.1.
# Usage: tools/package-web.sh [LINUX_BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

tools/build-web.sh "${1:-build-web-host}"

page=build-web/page
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
# The files the game loads beside the program; the page fetches them while its ▶ waits (its body's
# data-asset-files, in the order they are named).
assets=(画像/orukademuTitleBack01.jpg 音楽/orukademuOP.mp3)
mkdir -p "$stage/画像" "$stage/音楽"
cp "$page"/page.js "$page"/page.css "$page"/orukademu.js "$page"/orukademu.wasm "$page"/glyphs.bin \
  "$stage/"
for asset in "${assets[@]}"; do
  cp "assets/$asset" "$stage/$asset"
done
sed "s|<body data-asset-files=\"\">|<body data-asset-files=\"${assets[*]}\">|" "$page"/index.html >"$stage/index.html"
grep -q "data-asset-files=\"${assets[*]}\"" "$stage/index.html" ||
  { echo "error: $page/index.html has no <body data-asset-files=\"\"> to name the game's files in" >&2; exit 1; }

mkdir -p out
rm -f out/orukademu-web.zip
# Python's zipfile marks the Japanese folder names as UTF-8 (general purpose flag bit 11), as unzip tools and
# static hosts' uploaders read them.
(cd "$stage" && LC_ALL=C.UTF-8 python3 - "$root/out/orukademu-web.zip" "${assets[@]}" <<'PY'
import sys, zipfile
names = ["index.html", "page.js", "page.css", "orukademu.js", "orukademu.wasm", "glyphs.bin"] + sys.argv[2:]
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    for name in names:
        archive.write(name, name)
PY
)
echo "==> Wrote out/orukademu-web.zip"
python3 -m zipfile -l out/orukademu-web.zip
