#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What windows cost under wine, outside the program (bench/wine-window-costs.cpp): N child
# windows of each class the window uses, and one owner-data list view of N columns with and
# without its header. The program is the quorvel-wine-window-costs target of the Windows build
# (with the common controls 6 manifest, as quorvel.exe has), run RUNS times. Not a test: it
# prints figures. Needs DISPLAY (scripts/x11/with-xvfb.sh) and WINEPREFIX.
# Usage: bench/wine-window-costs.sh WIN_BUILD_DIR [N]   (N default 301, RUNS default 3; builds
# the target first)
set -euo pipefail
build="$(cd "${1:?usage: bench/wine-window-costs.sh WIN_BUILD_DIR [N]}" && pwd)"
count="${2:-301}"
: "${DISPLAY:?needs an X display for wine}"
cmake --build "$build" --target quorvel-wine-window-costs >/dev/null
for _ in $(seq "${RUNS:-3}"); do
    WINEDEBUG=-all wine "$build/bin/quorvel-wine-window-costs.exe" "$count"
    echo
done
