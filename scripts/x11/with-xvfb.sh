#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command on a fresh Xvfb of its own: the server picks a free display number itself
# (-displayfd), so runs at the same time on one machine never take each other's display.
# Usage: scripts/x11/with-xvfb.sh [-s "XVFB ARGS"] COMMAND [ARG...]
#        default XVFB ARGS: -screen 0 1024x768x24
set -euo pipefail
args="-screen 0 1024x768x24"
if [ "${1:-}" = "-s" ]; then
    args="$2"
    shift 2
fi
[ $# -gt 0 ] || { echo "usage: $0 [-s XVFB_ARGS] COMMAND [ARG...]" >&2; exit 2; }
fifo="$(mktemp -u /tmp/quorvel-xvfb.XXXXXX)"
mkfifo "$fifo"
# shellcheck disable=SC2086 # the server's arguments are words
Xvfb -displayfd 3 -nolisten tcp $args 3>"$fifo" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$fifo"' EXIT
number=""
read -r -t 10 number <"$fifo" || true
[ -n "$number" ] || { echo "with-xvfb: Xvfb did not start" >&2; exit 2; }
status=0
DISPLAY=":$number" "$@" || status=$?
exit "$status"
