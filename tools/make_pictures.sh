#!/usr/bin/env bash
# Renders the SVG sources in resources/pictures/ to the PNGs the build embeds,
# and the program icon to resources/icons/ at the sizes desktops look for in
# the hicolor theme. The PNGs are committed, so building the program needs
# neither tool; rerun this only after editing an SVG.
set -euo pipefail

here=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)
dir="$here/../resources/pictures"

# name -> width x height in pixels
pictures=(
  "key 50 50"
  "encrypt 50 50"
  "decrypt 50 50"
  "help 50 50"
  "icon 32 32"
  "about 100 79"
)

command -v rsvg-convert >/dev/null || { echo "make_pictures: rsvg-convert is not installed (librsvg2-bin)" >&2; exit 1; }
if command -v magick >/dev/null; then im=(magick)
elif command -v convert >/dev/null; then im=(convert)
else echo "make_pictures: ImageMagick is not installed" >&2; exit 1
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for row in "${pictures[@]}"; do
  read -r name w h <<<"$row"
  rsvg-convert -w "$w" -h "$h" -o "$tmp/$name.png" "$dir/$name.svg"
done

# The About picture goes in as an 8-bit palette image: half the size and
# indistinguishable at 100 x 79. No metadata, so reruns give the same bytes.
"${im[@]}" "$tmp/about.png" -strip -dither None -colors 256 \
  -define png:exclude-chunks=date,time PNG8:"$tmp/about8.png"
mv -f "$tmp/about8.png" "$tmp/about.png"

for row in "${pictures[@]}"; do
  read -r name _ <<<"$row"
  mv -f "$tmp/$name.png" "$dir/$name.png"
  echo "$name.png"
done

icons="$here/../resources/icons"
mkdir -p "$icons"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" -o "$icons/$size.png" "$dir/icon.svg"
  echo "icons/$size.png"
done
