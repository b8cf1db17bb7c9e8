#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the committed PNG icons from quorvel.svg (needs librsvg2-bin). Run after editing the SVG.
set -euo pipefail
here="$(cd "$(dirname "$0")/icons" && pwd)"
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" "$here/quorvel.svg" -o "$here/hicolor/quorvel-$size.png"
done
