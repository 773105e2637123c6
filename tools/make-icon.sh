#!/usr/bin/env bash
# Makes the desktop icon from the title picture: the leaping orca against the dusk sky, at the sizes the
# freedesktop icon theme looks for. Writes data/icons/orukademu-SIZE.png.
set -euo pipefail
command -v convert >/dev/null || { echo "make-icon.sh: 'convert' is missing: apt-get install imagemagick" >&2; exit 1; }
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
picture="$root/assets/画像/orukademuTitleBack01.jpg"
mkdir -p "$root/data/icons"
for size in 48 128 256; do
  convert "$picture" -crop 250x250+40+70 +repage -filter Lanczos -resize "${size}x${size}" -strip \
    "PNG24:$root/data/icons/orukademu-$size.png"
done
