#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Shows quorvel's window to a real AT-SPI client: runs it under Xvfb on a private session bus
# with the accessibility bus of at-spi2-core, lets the comparison of two small files finish,
# prints the accessible tree (scripts/a11y/a11y-tree.py) and checks what a reader finds and hears
# (scripts/a11y/a11y-focus.py: the window is a frame; each list is labelled by its caption; OK's
# keys; Tab into a list is one focus; focus events come only from the list with the keyboard
# focus). Then, with scripts/a11y/a11y-states.py, Break's key during a long run (two sparse files,
# removed afterwards), and the warning of a start with one file name, with no window behind it.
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
# Holes only: a run over them lasts long enough to look at Break, and takes no disk.
truncate -s 4T "$work/long-a.bin" "$work/long-b.bin"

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
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    for run in "running long-a.bin long-b.bin" "warning old.bin"; do
        set -- $run
        mode=$1
        shift
        QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$QUORVEL" "$@" &
        app=$!
        /usr/bin/python3 "$ROOT/scripts/a11y/a11y-states.py" "$mode" 20 || status=$?
        kill "$app" 2>/dev/null || true
        wait "$app" 2>/dev/null || true
    done
    kill "$launcher" 2>/dev/null || true
    wait 2>/dev/null || true
    exit "$status"
'
