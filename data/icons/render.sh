#!/bin/sh
# Renders the PNG sizes of the icon from its SVG (Debian's librsvg2-bin).
set -eu
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" korvix-card-tester.svg -o "korvix-card-tester-$size.png"
done
