# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the scripts that drive wine's windows on an X display with xdotool.

# The newest visible window whose whole title is $1, waited for up to $2 seconds (default 30);
# prints its id, or fails.
waitWindow() {
    local id="" tries=$((${2:-30} * 10))
    while [ "$tries" -gt 0 ]; do
        id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -1 || true)"
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
        tries=$((tries - 1))
    done
    return 1
}

# Keys to the window $1, made active first, as a user's typing reaches it.
keys() {
    local id="$1"
    shift
    xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
    sleep 0.2
    xdotool key --clearmodifiers "$@"
}
