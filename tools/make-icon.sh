#!/usr/bin/env bash
# Makes the program's icon from the title picture: the leaping orca against the dusk sky. Writes
# data/icons/orukademu-SIZE.png at the sizes the freedesktop icon theme looks for, data/icons/orukademu.ico
# (16, 24, 32, 48 and 256 px, the 256 one PNG-compressed) for the Windows program's resources, and
# data/icons/orukademu-SIZE.bmp (32 and 48 px, 32-bit) which the Linux program builds in and sets on its window.
set -euo pipefail
command -v convert >/dev/null || { echo "make-icon.sh: 'convert' is missing: apt-get install imagemagick" >&2; exit 1; }
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
picture="$root/assets/画像/orukademuTitleBack01.jpg"
icons="$root/data/icons"
mkdir -p "$icons"
crop() { convert "$picture" -crop 250x250+40+70 +repage -filter Lanczos -resize "${1}x${1}" -strip "$2"; }
for size in 48 128 256; do
  crop "$size" "PNG24:$icons/orukademu-$size.png"
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in 16 24 32 48 256; do
  crop "$size" "PNG32:$work/$size.png"
done
convert "$work"/{16,24,32,48,256}.png "$icons/orukademu.ico"
for size in 32 48; do
  crop "$size" "BMP3:$work/$size-24.bmp"
  convert "$work/$size-24.bmp" -alpha set -define bmp:format=bmp4 "BMP:$icons/orukademu-$size.bmp"
done
