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
mkdir -p "$stage/画像" "$stage/音楽"
cp "$page"/index.html "$page"/page.js "$page"/page.css "$page"/orukademu.js "$page"/orukademu.wasm "$page"/glyphs.bin \
  "$stage/"
cp assets/画像/orukademuTitleBack01.jpg "$stage/画像/"
cp assets/音楽/orukademuOP.mp3 "$stage/音楽/"

mkdir -p out
rm -f out/orukademu-web.zip
# Python's zipfile marks the Japanese folder names as UTF-8 (general purpose flag bit 11), as unzip tools and
# static hosts' uploaders read them.
(cd "$stage" && LC_ALL=C.UTF-8 python3 - "$root/out/orukademu-web.zip" <<'PY'
import sys, zipfile
names = ["index.html", "page.js", "page.css", "orukademu.js", "orukademu.wasm", "glyphs.bin",
         "画像/orukademuTitleBack01.jpg", "音楽/orukademuOP.mp3"]
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    for name in names:
        archive.write(name, name)
PY
)
echo "==> Wrote out/orukademu-web.zip"
python3 -m zipfile -l out/orukademu-web.zip
