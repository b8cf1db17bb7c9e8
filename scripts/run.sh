#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The run command: installs what is missing, builds what it runs, and compares the files named.
#   scripts/run.sh FILE1 FILE2 [FILE...]             opens the window (needs a display)
#   QUORVEL_CLI=1 scripts/run.sh FILE1 FILE2 [...]   writes the report to standard output; needs
#                                                    no display, and installs and builds only
#                                                    quorvel-report (in build-cli/)
# Exit status: that of the program run; before it, 2 when the window is asked for and there is
# no display (as quorvel itself answers), 3 when packages are missing and cannot be installed
# without root (see scripts/install-deps.sh), 4 when installing or building failed. Neither 3
# nor 4 can be taken for quorvel-report's 1 (differences found).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

if [ -n "${QUORVEL_CLI:-}" ]; then
    build="${QUORVEL_BUILD:-$root/build-cli}"
    "$root/scripts/install-deps.sh" --cli >&2
    { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_APP=OFF \
        -DBUILD_TESTING=OFF >/dev/null &&
        cmake --build "$build" -j "$(nproc)" --target quorvel-report; } >&2 || exit 4
    exec "$build/cli/quorvel-report" "$@"
fi

# Before anything is installed or built: the window needs a display (Qt's platform chosen
# by hand counts as one).
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
    echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are unset), so no window can open;" \
        "QUORVEL_CLI=1 scripts/run.sh FILE1 FILE2 writes the report to standard output instead" >&2
    exit 2
fi
build="${QUORVEL_BUILD:-$root/build}"
"$root/scripts/install-deps.sh" >&2
QUORVEL_BUILD="$build" "$root/scripts/build.sh" quorvel >&2 || exit 4
exec "$build/app/quorvel" "$@"
