#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes docs/map.png: the map of quorvel-report against its own stripped copy, drawn by
# quorvel-report --map and shown by a real browser (Debian's chromium, headless).
# Usage: scripts/screenshots/map-screenshot.sh BUILD_DIR
#        (builds nothing; needs chromium and binutils)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)"
"$root/scripts/install-deps.sh" chromium binutils
report="$build/cli/quorvel-report"
[ -x "$report" ] || { echo "no $report: build first" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$report" quorvel-report
strip -o quorvel-report.stripped quorvel-report
status=0
./quorvel-report --map=map.svg --regions -o regions.txt quorvel-report quorvel-report.stripped ||
    status=$?
[ "$status" -eq 1 ] || { echo "quorvel-report answered $status" >&2; exit 2; }

# The window is the picture's own size, so nothing is cut and no scroll bar shows.
size="$(sed -n 's/^<svg .* width="\([0-9]*\)" height="\([0-9]*\)".*/\1,\2/p' map.svg)"
# A fresh profile, and nothing that reaches out to the network.
chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$work/profile" --hide-scrollbars --window-size="$size" \
    --screenshot="$root/docs/map.png" "file://$work/map.svg" 2>/dev/null
regions="$(sed -n 2p regions.txt | tr -d '\r' | cut -d' ' -f1)"
echo "docs/map.png: the map of $regions regions, $size pixels"
