#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes docs/screenshot.png: quorvel on two small files with differences, under Xvfb with a
# window manager (openbox), so the picture shows the window's frame as a desktop draws it.
# Usage: scripts/screenshots/screenshot.sh BUILD_DIR
#        (builds nothing; needs xvfb-run, openbox, ImageMagick)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)"
"$root/scripts/install-deps.sh" xvfb xauth imagemagick openbox x11-utils
quorvel="$build/app/quorvel"
[ -x "$quorvel" ] || { echo "no $quorvel: build first" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'Quorvel compares files byte by byte.\nVersion 1.1, build 2024.\n' > old.txt
printf 'Quorvel compares Files byte by byte!\nVersion 1.2, build 2025.\nNew line.\n' > new.txt

# Inside the X server: start openbox and wait until it manages the screen, start the window,
# wait until the run has finished (the counter is drawn within a moment for files this small),
# grab the frame (its outer corner stands at 192,108) with 6 pixels around, then end both.
# shellcheck disable=SC2016 # expanded by the inner shell
xvfb-run -a -s "-screen 0 800x540x24" bash -c '
    openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.1
    done
    QT_QPA_PLATFORM=xcb "$0" old.txt new.txt &
    pid=$!
    sleep 3
    import -window root -crop 584x422+186+102 +repage shot.png
    kill "$pid" "$wm"
' "$quorvel"
mkdir -p "$root/docs"
cp shot.png "$root/docs/screenshot.png"
echo "wrote $root/docs/screenshot.png"
