#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command on a terminal of its own (script(1), 120 x 40 unless --cols says otherwise), for
# a Windows program under wine that needs a console with a screen. Wine repaints that console on
# the terminal with escape sequences around every character; they are taken out of the log.
# Exits with the command's status.
#   on_terminal.sh [--cols N] COMMAND [ARG...]
set -uo pipefail
cols=120
if [ "${1:-}" = --cols ]; then
    cols="$2"
    shift 2
fi
command="stty cols $cols rows 40;"
for arg in "$@"; do
    command+=" $(printf '%q' "$arg")"
done
# script(1) can end the session as soon as its own input ends (ctest gives none): it gets an
# input that stays open and silent until the command is over.
exec 3< <(exec sleep 3600)
keeper=$!
# Wine writes a blank as "erase, step right", and hides the cursor around every character.
script -qec "$command" /dev/null <&3 |
    sed -e 's/\x1b\[?25[lh]//g; s/\x1b\[K\x1b\[1C/ /g; s/\x1b\[[0-9;?]*[A-Za-z]//g'
status="${PIPESTATUS[0]}"
kill "$keeper" 2>/dev/null
echo "(on_terminal.sh: exit status $status)"
exit "$status"
