#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The run command: installs what is missing, builds, and compares the files named.
#   scripts/run.sh FILE1 FILE2 [FILE...]             opens the window
#   QUORVEL_CLI=1 scripts/run.sh FILE1 FILE2 [...]   builds only quorvel-report and writes the
#                                                    report to standard output
# Exit status: that of the program run; before it, 3 when packages are missing and cannot be
# installed without root (see scripts/install-deps.sh), 4 when installing or building failed.
# Neither can be taken for quorvel-report's 1 (differences found).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUORVEL_BUILD:-$root/build}"
"$root/scripts/install-deps.sh" >&2
if [ -n "${QUORVEL_CLI:-}" ]; then
    QUORVEL_BUILD="$build" "$root/scripts/build.sh" quorvel-report >&2 || exit 4
    exec "$build/cli/quorvel-report" "$@"
fi
QUORVEL_BUILD="$build" "$root/scripts/build.sh" >&2 || exit 4
exec "$build/app/quorvel" "$@"
