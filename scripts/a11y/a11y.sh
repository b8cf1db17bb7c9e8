#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Shows quorvel's window to a real AT-SPI client: runs it under Xvfb on a private session bus
# with the accessibility bus of at-spi2-core, lets the comparison of two small files finish,
# prints the accessible tree (scripts/a11y/a11y-tree.py) and checks what a reader hears as the
# selection moves (scripts/a11y/a11y-focus.py: the window is a frame; focus events come only from
# the list with the keyboard focus).
# Usage: scripts/a11y/a11y.sh [BUILD_DIR]   (default build/; builds nothing)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
"$root/scripts/install-deps.sh" xvfb xauth dbus at-spi2-core python3-pyatspi xdotool
quorvel="$build/app/quorvel"
[ -x "$quorvel" ] || { echo "no $quorvel: build first" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf 'abcdefgh' > "$work/old.bin"
printf 'abdDEFgh' > "$work/new.bin"

export QUORVEL="$quorvel" ROOT="$root" WORK="$work"
# shellcheck disable=SC2016 # expanded by the inner shell
"$root/scripts/x11/with-xvfb.sh" dbus-run-session -- bash -c '
    /usr/libexec/at-spi-bus-launcher --launch-immediately &
    launcher=$!
    sleep 1
    cd "$WORK"
    QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$QUORVEL" old.bin new.bin &
    app=$!
    sleep 2
    status=0
    /usr/bin/python3 "$ROOT/scripts/a11y/a11y-tree.py" 20 || status=$?
    /usr/bin/python3 "$ROOT/scripts/a11y/a11y-focus.py" 20 || status=$?
    kill "$app" "$launcher" 2>/dev/null || true
    wait 2>/dev/null || true
    exit "$status"
'
