#!/bin/sh
# Makes the small JPEG files under tests/fixtures/image that tests/linux/image_test.cpp loads.
# Needs cjpeg and djpeg (libjpeg-turbo-progs) and ImageMagick's convert.
# After running it, compare `djpeg -pnm <file> | tail -c +N | xxd` with the values in image_test.cpp.
set -eu
export LC_ALL=C
out="$(cd "$(dirname "$0")/.." && pwd)/tests/fixtures/image"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Writes byte value $2 at offset $1 of file $3, in place.
poke() {
    printf "$(printf '\\%03o' "$2")" | dd of="$3" bs=1 seek="$1" conv=notrunc status=none
}
# The offset of the first SOF0 marker (FF C0) in file $1.
sof0() {
    grep -obUaP '\xff\xc0' "$1" | head -n 1 | cut -d: -f1
}

# pattern.jpg: 4 x 4, sixteen flat colours, three of them black on a diagonal; no chroma subsampling.
{
    printf 'P6\n4 4\n255\n'
    printf '\377\000\000' ; printf '\000\377\000' ; printf '\000\000\377' ; printf '\377\377\377'
    printf '\000\000\000' ; printf '\377\377\000' ; printf '\000\377\377' ; printf '\377\000\377'
    printf '\377\200\000' ; printf '\000\000\000' ; printf '\200\200\200' ; printf '\000\000\200'
    printf '\200\000\200' ; printf '\000\200\200' ; printf '\000\000\000' ; printf '\200\200\000'
} > "$work/pattern.ppm"
cjpeg -quality 100 -sample 1x1 "$work/pattern.ppm" > "$out/pattern.jpg"

# gray.jpg: 4 x 2, one channel.
{
    printf 'P5\n4 2\n255\n'
    printf '\000\125\252\377'
    printf '\377\252\125\000'
} > "$work/gray.pgm"
cjpeg -quality 100 -grayscale "$work/gray.pgm" > "$out/gray.jpg"

# cmyk.jpg: 4 x 2 in CMYK with an Adobe marker (inverted values, as Photoshop writes them).
{
    printf 'P6\n4 2\n255\n'
    printf '\377\000\000' ; printf '\000\377\000' ; printf '\000\000\377' ; printf '\377\377\377'
    printf '\000\000\000' ; printf '\377\377\000' ; printf '\200\200\200' ; printf '\377\200\000'
} > "$work/cmyk.ppm"
convert "$work/cmyk.ppm" -colorspace CMYK -quality 100 -sampling-factor 1x1 "$out/cmyk.jpg"

# truncated.jpg: 8 x 64 flat orange with the second half of its entropy-coded data and the EOI cut off.
{
    printf 'P6\n8 64\n255\n'
    i=0
    while [ $i -lt 512 ]; do printf '\377\200\000'; i=$((i + 1)); done
} > "$work/orange.ppm"
cjpeg -quality 100 -sample 1x1 "$work/orange.ppm" > "$work/orange.jpg"
sos=$(grep -obUaP '\xff\xda' "$work/orange.jpg" | head -n 1 | cut -d: -f1)
sosLength=$(( $(od -An -tu1 -j $((sos + 2)) -N1 "$work/orange.jpg") * 256 + $(od -An -tu1 -j $((sos + 3)) -N1 "$work/orange.jpg") ))
dataStart=$((sos + 2 + sosLength))
dataEnd=$(( $(wc -c < "$work/orange.jpg") - 2 ))
head -c $((dataStart + (dataEnd - dataStart) / 2)) "$work/orange.jpg" > "$out/truncated.jpg"

# garbage.jpg: an SOI marker followed by text.
{ printf '\377\330'; printf 'this is not a picture, only some text after the start marker\n'; } > "$out/garbage.jpg"

# corrupt-header.jpg: pattern.jpg claiming 12-bit samples in its frame header.
cp "$out/pattern.jpg" "$out/corrupt-header.jpg"
poke $(( $(sof0 "$out/corrupt-header.jpg") + 4 )) 12 "$out/corrupt-header.jpg"

# huge-header.jpg: pattern.jpg claiming to be 30000 x 30000 (0x7530) pixels.
cp "$out/pattern.jpg" "$out/huge-header.jpg"
at=$(sof0 "$out/huge-header.jpg")
poke $((at + 5)) 117 "$out/huge-header.jpg"
poke $((at + 6)) 48 "$out/huge-header.jpg"
poke $((at + 7)) 117 "$out/huge-header.jpg"
poke $((at + 8)) 48 "$out/huge-header.jpg"

# empty.jpg: no bytes at all.
: > "$out/empty.jpg"
