#!/usr/bin/env bash
# Renders the PNG sizes of the icon from packaging/icons/lumerin.svg; run it
# after changing the SVG and commit the results.
#   bash tools/render_icons.sh
set -euo pipefail
cd "$(dirname "$0")/../packaging/icons"
for size in 16 24 32 48 64 128 256; do
  mkdir -p "hicolor/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" lumerin.svg -o "hicolor/${size}x${size}/apps/lumerin.png"
done
