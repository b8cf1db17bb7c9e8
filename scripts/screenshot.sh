#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes docs/screenshot.png: quorvel on two small files with differences, under Xvfb.
# Usage: scripts/screenshot.sh BUILD_DIR   (builds nothing; needs xvfb-run and ImageMagick)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)"
"$root/scripts/install-deps.sh" xvfb xauth imagemagick
quorvel="$build/app/quorvel"
[ -x "$quorvel" ] || { echo "no $quorvel: build first" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'Quorvel compares files byte by byte.\nVersion 1.1, build 2024.\n' > old.txt
printf 'Quorvel compares Files byte by byte!\nVersion 1.2, build 2025.\nNew line.\n' > new.txt

# Inside the X server: start the window, wait until the run has finished (the counter is
# drawn within a moment for files this small), grab the screen, then end the program.
# shellcheck disable=SC2016  # the inner script expands its own variables
xvfb-run -a -s "-screen 0 800x520x24" bash -c '
    "$0" old.txt new.txt &
    pid=$!
    sleep 3
    import -window root -crop 600x430+186+100 +repage shot.png
    kill "$pid"
' "$quorvel"
mkdir -p "$root/docs"
cp shot.png "$root/docs/screenshot.png"
echo "wrote $root/docs/screenshot.png"
