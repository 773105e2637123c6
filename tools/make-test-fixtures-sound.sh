#!/bin/sh
# Makes the small files under tests/fixtures/sound that tests/linux/sound_test.cpp loads.
# Needs sox, lame and xxd.
set -eu
export LC_ALL=C
out="$(cd "$(dirname "$0")/.." && pwd)/tests/fixtures/sound"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# $1 bytes that look random but are the same on every run.
pseudo_random() {
    i=0
    while [ $((i * 32)) -lt "$1" ]; do
        printf 'sound fixture %d' "$i" | sha256sum | cut -c 1-64
        i=$((i + 1))
    done | xxd -r -p | head -c "$1"
}

# tone.mp3: 0.5 s (22050 frames) of a 440 Hz sine at 44.1 kHz, stereo, 128 kbit/s, with LAME's gapless tag.
sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 0.5 sine 440 gain -3
lame --quiet --noreplaygain -b 128 "$work/tone.wav" "$out/tone.mp3"

# damaged.mp3: the tone's first frame (LAME's tag frame, no audio) followed by bytes that are no frames.
head -c 417 "$out/tone.mp3" > "$out/damaged.mp3"
pseudo_random 4096 >> "$out/damaged.mp3"

# random.mp3: bytes that are no sound at all.
pseudo_random 4096 > "$out/random.mp3"

# text.mp3: a text file under a sound's name.
printf 'This is a note, not a sound.\r\nIt has two lines.\r\n' > "$out/text.mp3"

# endless.mp3: the tone with its header claiming 2097152 frames (about 15 hours), which a decoder believes
# before decoding anything.
cp "$out/tone.mp3" "$out/endless.mp3"
printf '\000\040\000\000' | dd of="$out/endless.mp3" bs=1 seek=44 conv=notrunc status=none

# format-change.mp3: as the MP3 fuzzer found it, a stream whose format changes after its first frame: the tone's
# first frame (LAME's tag frame) claiming 65535 frames, a free-format layer III frame header with none like it
# after it, then 20 silent layer I frames at 48 kHz, 288 kbit/s. libmpg123 looks past the free-format frame and
# reckons the claim in the format it finds there: 65535 frames of 384 samples at 48 kHz, 524 s (1712 s in the
# first frame's format).
head -c 417 "$out/tone.mp3" > "$out/format-change.mp3"
printf '\000\000\377\377' | dd of="$out/format-change.mp3" bs=1 seek=44 conv=notrunc status=none
{
    printf '\377\373\000\144'
    head -c 100 /dev/zero
    i=0
    while [ "$i" -lt 20 ]; do
        printf '\377\377\224\000'
        head -c 284 /dev/zero
        i=$((i + 1))
    done
} >> "$out/format-change.mp3"

# wave.mp3: a sound in another format (WAV) under an MP3's name.
sox -n -r 44100 -c 2 -b 16 "$out/wave.wav" synth 0.05 sine 440 gain -3
mv "$out/wave.wav" "$out/wave.mp3"

# empty.mp3: nothing.
: > "$out/empty.mp3"

# tone-22k-mono.mp3 and tone-48k.mp3: the same 0.5 s of 440 Hz at the two other rates a file may have, mono at
# 22.05 kHz and stereo at 48 kHz, which the loader brings to the device's 44.1 kHz.
sox -n -r 22050 -c 1 -b 16 "$work/tone-22k-mono.wav" synth 0.5 sine 440 gain -3
lame --quiet --noreplaygain -b 64 "$work/tone-22k-mono.wav" "$out/tone-22k-mono.mp3"
sox -n -r 48000 -c 2 -b 16 "$work/tone-48k.wav" synth 0.5 sine 440 gain -3
lame --quiet --noreplaygain -b 128 "$work/tone-48k.wav" "$out/tone-48k.mp3"
