#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window under a real window manager (openbox on Xvfb): start-up without unmapping, the
# frame's place and least size (also under a scale factor), lists that stay filled while rows
# are appended, Break by the keyboard in a long run, the end of the program when its window
# is destroyed from outside, and a save into a FIFO whose reader stalls.
# Usage: scripts/x11/xcheck.sh [BUILD_DIR] [start|place|rows|scale|break|gone|stall ...]
#        (default build/; builds nothing)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
shift || true
"$root/scripts/install-deps.sh" xvfb xauth openbox python3-xlib xdotool
quorvel="$build/app/quorvel"
[ -x "$quorvel" ] || { echo "no $quorvel: build first" >&2; exit 2; }
# Room for the window at twice its size.
QT_QPA_PLATFORM=xcb "$root/scripts/x11/with-xvfb.sh" -s "-screen 0 1600x1200x24" \
    /usr/bin/python3 "$root/scripts/x11/xcheck.py" "$quorvel" "$@"
