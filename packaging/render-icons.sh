#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the committed PNG icons from quorvel.svg, and the Windows icon from them (needs
# librsvg2-bin and icoutils). Run after editing the SVG.
set -euo pipefail
here="$(cd "$(dirname "$0")/icons" && pwd)"
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" "$here/quorvel.svg" -o "$here/hicolor/quorvel-$size.png"
done
# Windows: the small sizes as bitmaps, which every version reads; 256 as PNG, as Windows keeps it.
(cd "$here/hicolor" && icotool -c -o "$here/../windows/quorvel.ico" quorvel-16.png quorvel-24.png \
    quorvel-32.png quorvel-48.png quorvel-64.png --raw=quorvel-256.png)
