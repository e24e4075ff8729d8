#!/usr/bin/env bash
# Draws the program's icon (tarnmoss.ico: 32x32 and 16x16, 16 colours) and its logo
# (logo.bmp: 76x66, 256 colours): a mountain tarn with ripples and a tuft of moss on its shore.
# Needs ImageMagick 6; the results are committed, so the build does not run this.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The mark on a 256 x 220 canvas, drawn large and scaled down for smooth edges: an oval tarn
# with two ripple rings and three blades of moss on its left shore; $3 "mountains" puts two
# peaks behind the tarn.
draw_mark() {  # $1 background, $2 output, $3 plain|mountains
  local peaks=()
  if [ "$3" = mountains ]; then
    peaks=(-fill '#9db0c2' -stroke '#5f7489' -strokewidth 5
      -draw 'polygon 70,120 150,12 236,120' -draw 'polygon 150,120 206,52 256,120'
      -fill white -stroke none -draw 'polygon 150,14 126,46 140,40 152,52 164,40 174,46')
  fi
  convert -size 256x220 "xc:$1" "${peaks[@]}" \
    -fill '#1d5a86' -stroke '#123c5c' -strokewidth 6 -draw 'ellipse 144,150 106,62 0,360' \
    -fill none -stroke '#5d9fcb' -strokewidth 9 -draw 'ellipse 160,150 66,34 0,360' \
    -stroke '#a9d3ec' -strokewidth 8 -draw 'ellipse 160,150 30,15 0,360' \
    -stroke '#123c5c' -strokewidth 6 \
    -fill '#2f7d32' -draw 'path "M 54,184 C 24,140 20,84 34,36 C 60,80 76,130 78,184 Z"' \
    -fill '#4caf50' -draw 'path "M 66,186 C 64,126 80,66 112,28 C 116,88 102,146 92,188 Z"' \
    -fill '#86c440' -draw 'path "M 86,190 C 100,150 128,122 164,110 C 146,140 122,166 108,192 Z"' \
    -fill '#2f7d32' -draw 'ellipse 80,192 44,15 0,360' \
    "$2"
}

# At 16 pixels outlines would eat the shapes: two solid blades and one ripple.
draw_small_mark() {  # $1 output
  convert -size 256x220 xc:none \
    -fill '#1d5a86' -stroke none -draw 'ellipse 150,146 104,66 0,360' \
    -fill none -stroke '#7cc0ea' -strokewidth 20 -draw 'ellipse 164,146 50,24 0,360' \
    -stroke none \
    -fill '#2e8b34' -draw 'path "M 44,196 C 14,140 14,80 30,24 C 70,80 86,130 90,196 Z"' \
    -fill '#8bd04a' -draw 'path "M 74,198 C 78,130 100,66 140,22 C 140,96 124,150 114,198 Z"' \
    "$1"
}

draw_mark none "$work/mark.png" plain
draw_small_mark "$work/mark-small.png"
draw_mark white "$work/mark-white.png" mountains

# Icon: a 16-colour image per size, transparent where the mark is not. ImageMagick writes a
# transparent icon with 32-bit colour, so the 4-bit images get their AND mask put in here.
ico_sizes=(32 16)
for size in "${ico_sizes[@]}"; do
  mark=$work/mark.png
  [ "$size" -gt 16 ] || mark=$work/mark-small.png
  convert "$mark" -gravity center -background none -extent 256x256 \
    -filter Box -resize "${size}x${size}" -channel A -threshold 50% +channel "$work/alpha$size.png"
  # Black under the transparent pixels leaves the screen untouched there.
  convert "$work/alpha$size.png" -background black -alpha remove +dither -colors 16 \
    -type Palette "$work/icon$size.png"
done
convert "$work/icon32.png" "$work/icon16.png" "$work/opaque.ico"

# The AND mask: 1 where transparent, rows bottom-up, each padded to 4 bytes.
and_mask() {  # $1 size
  local size=$1 row_bytes=$(( ($1 + 7) / 8 )) padded=$(( ($1 + 31) / 32 * 4 ))
  convert "$work/alpha$size.png" -alpha extract -threshold 50% pbm:"$work/mask.pbm"
  local bits="$work/mask.bits"
  tail -c $((row_bytes * size)) "$work/mask.pbm" >"$bits"
  for ((row = size - 1; row >= 0; row--)); do
    dd if="$bits" bs=1 skip=$((row * row_bytes)) count="$row_bytes" status=none
    head -c $((padded - row_bytes)) /dev/zero
  done
}

le32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
{
  head -c $((6 + 16 * ${#ico_sizes[@]})) "$work/opaque.ico"
  for i in "${!ico_sizes[@]}"; do
    size=${ico_sizes[$i]}
    bytes=$(le32 "$work/opaque.ico" $((6 + 16 * i + 8)))
    offset=$(le32 "$work/opaque.ico" $((6 + 16 * i + 12)))
    mask_len=$(( (size + 31) / 32 * 4 * size ))
    tail -c +$((offset + 1)) "$work/opaque.ico" | head -c $((bytes - mask_len))
    and_mask "$size"
  done
} >tarnmoss.ico

# Logo: on the white of the header band, 76 x 66, an uncompressed 8-bit palette bitmap.
convert "$work/mark-white.png" -resize 76x66 -gravity center -background white -extent 76x66 \
  -colors 256 -type Palette -compress none BMP3:logo.bmp
