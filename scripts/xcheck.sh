#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window under a real window manager (openbox on Xvfb): start-up without unmapping, the
# frame's place and least size, and lists that stay filled while rows are appended.
# Usage: scripts/xcheck.sh [BUILD_DIR] [start|place|rows ...]   (default build/; builds nothing)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
shift || true
"$root/scripts/install-deps.sh" xvfb xauth openbox python3-xlib
quorvel="$build/app/quorvel"
[ -x "$quorvel" ] || { echo "no $quorvel: build first" >&2; exit 2; }
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
    /usr/bin/python3 "$root/scripts/xcheck.py" "$quorvel" "$@"
