#!/usr/bin/env bash
# Builds the title screen's background picture and opening tune from nothing
# but ImageMagick drawing commands and sox synthesis:
#   assets/画像/orukademuTitleBack01.jpg  600x400 dusk sea with a leaping orca
#   assets/音楽/orukademuOP.mp3           7.2 s opening fanfare, 44.1 kHz stereo
# Run it from anywhere; it writes into the repository it lives in.
set -euo pipefail

missing=0
need() {
    if ! command -v "$1" >/dev/null 2>&1; then
        echo "make-assets.sh: '$1' is missing: apt-get install $2" >&2
        missing=1
    fi
}
need convert imagemagick
need identify imagemagick
need sox sox
need lame lame
need awk mawk
need mktemp coreutils
need grep grep
if [ "$missing" -ne 0 ]; then
    exit 1
fi
if ! convert -list format 2>/dev/null | grep -Eq '^ *JPEG\*? +JPEG +rw'; then
    echo "make-assets.sh: ImageMagick cannot write JPEG: apt-get install imagemagick libjpeg62-turbo" >&2
    exit 1
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
picture="$root/assets/画像/orukademuTitleBack01.jpg"
tune="$root/assets/音楽/orukademuOP.mp3"
mkdir -p "$(dirname "$picture")" "$(dirname "$tune")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Small deterministic pseudo-random source (Park-Miller) shared by the awk
# programs below, so every run draws the same stars and glitter.
lcg='function rnd() { seed = (seed * 16807) % 2147483647; return seed / 2147483647 }'

###########################################################################
# Picture. Everything is drawn at twice the final size and scaled down at
# the end, which smooths the edges of the silhouette and the light streaks.
# Coordinates below are in the doubled (1200x800) space.
#
# The game writes white text over the middle of the picture (roughly
# x 200..460, y 195..260 and x 200..400, y 340..370 in final pixels), so
# the sun and everything bright is kept to the left and the sky there is
# no paler than a warm rose. The game shows the top of the picture first,
# so the starry upper sky gets some care too.
###########################################################################
W=1200
H=800
HORIZON=570        # final y = 285
SUN_X=220          # final x = 110
SUN_R=84           # final r = 42

# --- sky: indigo at the top, violet, rose, then coral at the horizon ---
convert xc:'#0b0a2a' xc:'#1d1550' xc:'#3c2278' xc:'#682e86' xc:'#963a7e' \
        xc:'#bc4868' xc:'#d65e4c' +append -filter triangle -resize '512x1!' \
        "$work/sky-clut.png"
convert -size "${W}x${HORIZON}" gradient:black-white "$work/sky-clut.png" -clut \
        "$work/sky.png"

# --- stars: only in the upper sky, fading out towards the dusk glow ---
awk -v seed=20240611 "$lcg"'
BEGIN {
    for (i = 0; i < 120; i++) {
        x = rnd() * 1200; y = rnd() * 300;
        b = (1 - y / 300) * (0.35 + 0.65 * rnd());
        r = (rnd() < 0.12) ? 2.2 : 1.2;
        printf "fill rgba(255,246,230,%.3f) circle %.1f,%.1f %.1f,%.1f\n", b, x, y, x + r, y
    }
}' >"$work/stars.mvg"

# --- long thin clouds, dark violet, their undersides lit by the sun ---
cat >"$work/clouds.mvg" <<'EOF'
fill rgba(64,30,90,0.55)
ellipse 840,270 260,10 0,360
ellipse 1030,312 190,8 0,360
ellipse 600,350 170,7 0,360
ellipse 130,372 210,9 0,360
ellipse 1090,420 170,7 0,360
ellipse 660,470 320,11 0,360
fill rgba(255,140,110,0.30)
ellipse 850,282 230,4 0,360
ellipse 1020,322 160,3 0,360
ellipse 140,383 180,3 0,360
ellipse 1085,429 140,3 0,360
ellipse 600,359 140,2 0,360
EOF

convert "$work/sky.png" \
    \( -size "${W}x${HORIZON}" xc:none -draw "$(cat "$work/clouds.mvg")" -blur 0x6 \) -composite \
    -draw "$(cat "$work/stars.mvg")" \
    "$work/sky2.png"

# --- the sun, half sunk, with a warm glow that stays on its own side ---
convert -size "${W}x${H}" xc:black \
    -fill '#6a2620' -draw "circle $SUN_X,$HORIZON $SUN_X,$((HORIZON - 460))" -blur 0x140 \
    \( -size "${W}x${H}" xc:black -fill '#e07030' \
       -draw "circle $SUN_X,$HORIZON $SUN_X,$((HORIZON - 150))" -blur 0x50 \) \
    -compose screen -composite \
    \( -size "${W}x${H}" xc:black -fill '#ffb060' \
       -draw "circle $SUN_X,$HORIZON $SUN_X,$((HORIZON - SUN_R - 20))" -blur 0x20 \) \
    -compose screen -composite \
    "$work/glow.png"
convert -size "${W}x${H}" xc:none \
    -fill '#ffb050' -draw "circle $SUN_X,$HORIZON $SUN_X,$((HORIZON - SUN_R))" -blur 0x3 \
    -fill '#ffe6a6' -draw "circle $SUN_X,$HORIZON $SUN_X,$((HORIZON - SUN_R + 14))" -blur 0x8 \
    "$work/sun.png"

# --- the sea: darker, cooling towards the bottom of the picture ---
convert xc:'#74324e' xc:'#3e1f48' xc:'#1e1438' xc:'#0d0b24' xc:'#06061a' \
        +append -filter triangle -resize '512x1!' "$work/sea-clut.png"
convert -size "${W}x$((H - HORIZON))" gradient:black-white "$work/sea-clut.png" -clut \
        "$work/sea.png"

# --- light on the water: a broken column of glitter under the sun, a few
# faint rose streaks reflecting the sky elsewhere, and a bright seam along
# the horizon. The strip the game writes its lower line of text into
# (final x 200..400, y 340..370) is left dark.
awk -v seed=777 -v sx="$SUN_X" -v hz="$HORIZON" -v h="$H" "$lcg"'
function inbox(x1, x2, y) { return y >= 668 && y <= 752 && x2 >= 390 && x1 <= 810 }
BEGIN {
    printf "stroke rgba(255,200,120,0.65) stroke-width 2.5 line %d,%d %d,%d\n", sx - 150, hz + 1, sx + 150, hz + 1
    printf "stroke rgba(255,170,110,0.35) stroke-width 2 line %d,%d %d,%d\n", sx - 320, hz + 1, sx + 320, hz + 1
    y = hz + 4
    while (y < h) {
        t = (y - hz) / (h - hz);
        half = 30 + 190 * t;
        n = 1 + int(rnd() * 3);
        for (k = 0; k < n; k++) {
            c = sx + (rnd() - 0.5) * 2 * half;
            len = (12 + 100 * t) * (0.4 + rnd());
            x1 = c - len / 2; x2 = c + len / 2;
            a = (0.95 - 0.5 * t) * (0.5 + 0.5 * rnd());
            g = int(200 - 80 * t + 30 * rnd());
            w = 1.2 + 3.5 * t * (0.5 + rnd());
            if (!inbox(x1, x2, y))
                printf "stroke rgba(255,%d,%d,%.3f) stroke-width %.2f line %.1f,%.1f %.1f,%.1f\n", g, int(g * 0.45), a, w, x1, y, x2, y
        }
        y += 3 + 14 * t * (0.6 + 0.8 * rnd());
    }
    for (i = 0; i < 90; i++) {
        y = hz + 4 + (h - hz - 8) * rnd() ^ 1.6;
        t = (y - hz) / (h - hz);
        x = rnd() * 1200;
        len = (16 + 120 * t) * (0.3 + rnd());
        a = 0.10 + 0.22 * (1 - t) * rnd();
        w = 1 + 2.5 * t;
        if (!inbox(x, x + len, y))
            printf "stroke rgba(220,110,150,%.3f) stroke-width %.2f line %.1f,%.1f %.1f,%.1f\n", a, w, x, y, x + len, y
    }
    for (i = 0; i < 40; i++) {
        y = hz + 6 + (h - hz - 30) * rnd() ^ 1.5;
        t = (y - hz) / (h - hz);
        x = sx + (rnd() - 0.5) * (60 + 300 * t);
        printf "stroke none fill rgba(255,236,196,%.3f) circle %.1f,%.1f %.1f,%.1f\n", 0.5 + 0.5 * rnd(), x, y, x + 1.4 + 1.5 * t, y
    }
}' >"$work/glitter.mvg"

convert -size "${W}x${H}" xc:none -draw "$(cat "$work/glitter.mvg")" -blur 0x0.8 "$work/glitter.png"

# --- the orca. Drawn head to the right along +x, back up (-y), about 325
# units from fluke tips to snout: a blunt rounded head, tall dorsal fin
# mid-back, broad paddle-shaped flipper behind the head, spread flukes.
orca_body="M 302,2
  C 302,-14 294,-26 278,-32
  C 258,-38 232,-38 208,-36
  C 200,-56 190,-82 174,-104
  C 174,-80 170,-56 160,-34
  C 124,-30 84,-20 50,-10
  C 40,-7 30,-5 20,-4
  C 10,-14 -6,-30 -24,-44
  C -18,-28 -12,-12 -2,-2
  L -2,2
  C -12,12 -18,28 -24,44
  C -6,30 10,14 20,4
  C 30,5 40,8 50,12
  C 90,26 140,36 190,38
  L 230,36
  C 222,46 210,54 196,60
  C 182,66 186,78 200,74
  C 222,68 242,56 250,32
  C 270,28 292,18 302,2 Z"
# Lighter markings only just visible against the sunset: the eye patch,
# the white chin and the patch that sweeps up the flank.
orca_marks="M 258,-12 C 250,-22 228,-22 214,-14 C 226,-9 246,-6 258,-12 Z
  M 298,10 C 282,22 254,30 226,33 C 248,26 276,18 298,10 Z
  M 156,30 C 134,14 108,8 84,10 C 100,18 126,30 156,35 Z"

# Leaping up and to the right, above the sun; its flukes end up at about
# (184,478).
orca_place="translate 350,390 rotate -28 scale 1.25,1.25 translate -140,0"
cat >"$work/orca.mvg" <<EOF
push graphic-context
  $orca_place
  fill '#06040c'
  path '$orca_body'
  fill '#251b32'
  path '$orca_marks'
pop graphic-context
EOF
cat >"$work/orca-rim.mvg" <<EOF
push graphic-context
  $orca_place
  fill '#d8703a' stroke '#d8703a' stroke-width 3
  path '$orca_body'
pop graphic-context
EOF

# Drops falling from the flukes back to the water, and the ring of foam
# where the orca broke the surface.
awk -v seed=4242 -v hz="$HORIZON" "$lcg"'
BEGIN {
    for (i = 0; i < 90; i++) {
        t = rnd();
        x = 120 + 62 * t + (rnd() - 0.5) * 26 * t;
        y = hz - (hz - 486) * t ^ 0.7 + (rnd() - 0.5) * 18 * t;
        r = 0.8 + 2.4 * rnd() * (1 - 0.5 * t);
        printf "fill rgba(255,226,200,%.3f) circle %.1f,%.1f %.1f,%.1f\n", 0.25 + 0.55 * rnd() * (1 - 0.4 * t), x, y, x + r, y
    }
}' >"$work/spray.mvg"
cat >>"$work/spray.mvg" <<EOF
push graphic-context
  translate 120,$HORIZON
  fill rgba(255,214,180,0.50) ellipse 0,4 56,6 0,360
  fill rgba(255,236,210,0.70) ellipse 0,2 30,4 0,360
  stroke rgba(255,190,150,0.30) stroke-width 2 fill none ellipse 0,12 100,11 0,360
  stroke rgba(255,190,150,0.18) stroke-width 2 fill none ellipse 0,22 150,16 0,360
pop graphic-context
EOF

# A second orca further out, only its back and tall fin above the water.
cat >"$work/far-orca.mvg" <<EOF
push graphic-context
  translate 1060,$((HORIZON + 26))
  fill '#07050e'
  path 'M -60,0 C -50,-12 -30,-18 -10,-19 C -6,-38 2,-60 14,-76
        C 12,-54 14,-34 20,-18 C 38,-16 52,-10 62,0 Z'
  fill rgba(255,150,120,0.28)
  ellipse 0,2 80,3 0,360
pop graphic-context
EOF

# --- put it together, scale down, darken the corners a little ---
convert "$work/sky2.png" -background black -extent "${W}x${H}" \
    "$work/sea.png" -geometry "+0+$HORIZON" -composite \
    "$work/glow.png" -geometry +0+0 -compose screen -composite \
    "$work/sun.png" -compose over -composite \
    \( "$work/sea.png" -alpha set -channel A -evaluate set 80% +channel \) \
        -geometry "+0+$HORIZON" -compose over -composite \
    -geometry +0+0 \
    "$work/glitter.png" -compose over -composite \
    -draw "$(cat "$work/far-orca.mvg")" \
    \( -size "${W}x${H}" xc:none -draw "$(cat "$work/orca-rim.mvg")" -blur 0x8 \) \
        -compose screen -composite \
    -compose over -draw "$(cat "$work/orca.mvg")" \
    -draw "$(cat "$work/spray.mvg")" \
    "$work/full.png"

convert -size "${W}x${H}" radial-gradient:white-'#b4aabb' -resize 140% -gravity center \
    -crop "${W}x${H}+0+0" +repage "$work/vignette.png"
convert "$work/full.png" "$work/vignette.png" -compose multiply -composite \
    -filter Lanczos -resize 600x400! \
    -strip -colorspace sRGB -type TrueColor -sampling-factor 2x2,1x1,1x1 \
    -interlace none -quality 90 "jpeg:$picture"

###########################################################################
# Tune: C major, 140 beats a minute, three bars and a held final chord.
#   | C        | F        | Dm   G   | C ~~~ (fade)
# A brass-like melody, a bass line, a soft pad, a second voice a third
# under the tune in the last two bars, timpani on the downbeats and a
# cymbal swell into the final chord; mixed with a little reverb.
# The game starts the tune with the title's scroll-in and stops it when
# the scroll ends, 6.67 s later, so the final chord comes in at 5.14 s
# and has died away by 6.6 s; the file ends in a little silence.
###########################################################################
RATE=44100
BEAT="$(awk 'BEGIN { printf "%.6f", 60 / 140 }')"

# note name (C4 = middle C) -> frequency in Hz
freq() {
    awk -v n="$1" 'BEGIN {
        split("C C# D D# E F F# G G# A A# B", names, " ");
        name = substr(n, 1, length(n) - 1); oct = substr(n, length(n)) + 0;
        for (i = 1; i <= 12; i++) if (names[i] == name) semi = i - 1;
        m = (oct + 1) * 12 + semi;
        printf "%.3f", 440 * 2 ^ ((m - 69) / 12)
    }'
}
secs() { awk -v b="$1" -v beat="$BEAT" 'BEGIN { printf "%.4f", b * beat }'; }
calc() { awk "BEGIN { printf \"%.4f\", $1 }"; }

parts=()
n=0
# render VOICE START_BEAT LENGTH_BEATS NOTE [NOTE...]
# Each note is normalised to its voice's own peak level, so the balance of
# the mix does not depend on how loud a waveform happens to come out.
render() {
    local voice="$1" at="$2" start len file f fs=() i pan
    case "$voice" in
    alto) pan="remix 1v0.6 1v1" ;;
    pad) pan="remix 1v1 1v0.65" ;;
    timpani) pan="remix 1v1 1v0.85" ;;
    cymbal) pan="remix 1v0.75 1v1" ;;
    *) pan="remix 1 1" ;;
    esac
    start="$(secs "$at")"
    len="$(secs "$3")"
    shift 3
    for i in "$@"; do fs+=("$(freq "$i")"); done
    f="${fs[0]:-0}"
    n=$((n + 1))
    file="$work/note$(printf %03d "$n").wav"
    case "$voice" in
    lead|lead-long|alto)
        # sawtooth plus its octave, softened by low-passes; a short attack
        # and a decay so that consecutive notes are articulated. The held
        # notes die away slowly instead.
        local rel=0.09 level=-9 cut=2600
        [ "$voice" = lead-long ] && rel="$(calc "$len * 0.85")"
        [ "$voice" = alto ] && { level=-15; cut=1800; }
        sox -R -n -r "$RATE" -c 1 "$file" \
            synth "$len" sawtooth "$f" sine mix "$(calc "$f * 2")" \
            lowpass "$cut" lowpass "$((cut + 800))" \
            fade q 0.02 "$len" "$rel" gain -n "$level" pad "$start"
        ;;
    bass)
        sox -R -n -r "$RATE" -c 1 "$file" \
            synth "$len" triangle "$f" sine mix "$f" lowpass 900 \
            fade q 0.01 "$len" 0.12 gain -n -10 pad "$start"
        ;;
    pad)
        local args=() fi
        for fi in "${fs[@]}"; do
            if [ "${#args[@]}" -eq 0 ]; then args+=(triangle "$fi"); else args+=(triangle mix "$fi"); fi
        done
        sox -R -n -r "$RATE" -c 1 "$file" \
            synth "$len" "${args[@]}" lowpass 1400 tremolo 5 10 \
            fade t 0.25 "$len" 0.5 gain -n -17 pad "$start"
        ;;
    timpani)
        # a low sine sliding down in pitch, with a quick decay
        sox -R -n -r "$RATE" -c 1 "$file" \
            synth "$len" sine "$f-$(calc "$f * 0.8")" lowpass 400 \
            fade p 0.005 "$len" "$(calc "$len - 0.01")" gain -n -8 pad "$start"
        ;;
    cymbal)
        # filtered noise swelling up to the downbeat, then ringing away
        sox -R -n -r "$RATE" -c 1 "$work/swell.wav" \
            synth "$(secs 1)" pinknoise highpass 5000 fade q "$(secs 1)" "$(secs 1)" 0 gain -n -30
        sox -R -n -r "$RATE" -c 1 "$work/ring.wav" \
            synth "$len" pinknoise highpass 6000 fade p 0.002 "$len" "$(calc "$len - 0.01")" gain -n -27
        sox -R "$work/swell.wav" "$work/ring.wav" "$file" pad "$(secs "$(calc "$at - 1")")"
        ;;
    esac
    # place the voice in the stereo field
    sox -R "$file" "$file.st.wav" $pan
    parts+=("$file.st.wav")
}

# melody: START LENGTH NOTE, in beats
melody=(
    0 0.5 G4   0.5 0.5 C5   1 1 E5      2 1.5 G5   3.5 0.5 E5
    4 1 F5     5 1 A5       6 1.5 C6    7.5 0.5 B5
    8 0.5 A5   8.5 0.5 G5   9 0.5 F5    9.5 0.5 A5   10 1 G5  11 0.5 B5  11.5 0.5 D6
)
i=0
while [ "$i" -lt "${#melody[@]}" ]; do
    render lead "${melody[i]}" "${melody[i+1]}" "${melody[i+2]}"
    i=$((i + 3))
done
render lead-long 12 3.25 C6

# second voice, a third or so under the tune, from bar 2 on
alto=(
    4 1 A4     5 1 F5       6 1.5 A5    7.5 0.5 G5
    8 1 F5     9 1 F5       10 1 D5     11 1 F5
)
i=0
while [ "$i" -lt "${#alto[@]}" ]; do
    render alto "${alto[i]}" "${alto[i+1]}" "${alto[i+2]}"
    i=$((i + 3))
done
render lead-long 12 3.25 G5
render lead-long 12 3.25 E5

# bass: roots on the beat, answered by the fifth
bassline=(
    0 1 C3  1 0.5 C3  1.5 0.5 G2  2 1 C3  3 1 G2
    4 1 F2  5 0.5 F2  5.5 0.5 C3  6 1 F2  7 1 C3
    8 1 D3  9 1 A2    10 1 G2     11 0.5 B2  11.5 0.5 D3
)
i=0
while [ "$i" -lt "${#bassline[@]}" ]; do
    render bass "${bassline[i]}" "${bassline[i+1]}" "${bassline[i+2]}"
    i=$((i + 3))
done
render bass 12 3.25 C2

# pad chords
render pad 0 4.2 C4 E4 G4
render pad 4 4.2 F3 A3 C4 F4
render pad 8 2.2 F3 A3 D4
render pad 10 2.2 G3 B3 D4 F4
render pad 12 3.25 C4 E4 G4 C5

render timpani 0 1.2 C2
render timpani 4 1.2 F2
render timpani 8 1.0 D2
render timpani 10 0.5 G2
render timpani 11 0.5 G2
render timpani 11.5 0.5 G2
render timpani 12 3 C2
render cymbal 12 3.25

# Mix everything at unit volume into a floating-point file (the per-note
# levels above keep the sum just under full scale) over 7 s of silence, so
# the reverb has room for its tail; cut at 6.6 s with a fade over the final
# chord, pad with 0.6 s of silence, and normalise. The peak is set to
# -0.7 dB here because the MP3 encoder rounds the peaks off a little;
# decoded, the file peaks at about -1 dBFS.
sox -R -n -r "$RATE" -c 2 "$work/bed.wav" trim 0 7
mix_args=(-v 1 "$work/bed.wav")
for p in "${parts[@]}"; do mix_args+=(-v 1 "$p"); done
sox -R -m "${mix_args[@]}" -b 32 -e floating-point "$work/mix.wav"
sox -R "$work/mix.wav" "$work/stereo.wav" \
    gain -n -6 \
    reverb 40 50 70 100 12 -2 \
    trim 0 6.6 fade t 0 6.6 1.45 pad 0 0.6 \
    gain -n -0.7
sox -R "$work/stereo.wav" -b 16 "$work/final.wav" dither -s
lame --quiet --noreplaygain --cbr -b 160 -q 2 --resample 44.1 "$work/final.wav" "$tune"

size="$(identify -format '%wx%h' "$picture")"
if [ "$size" != 600x400 ]; then
    echo "make-assets.sh: $picture came out $size, not 600x400" >&2
    exit 1
fi
echo "wrote $picture"
echo "wrote $tune"
