#!/usr/bin/env bash
# The run command: installs what is missing, builds, and compares the files named.
#   scripts/run.sh FILE1 FILE2 [FILE...]             opens the window
#   QUORVEL_CLI=1 scripts/run.sh FILE1 FILE2 [...]   writes the report to standard output
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUORVEL_BUILD:-$root/build}"
"$root/scripts/install-deps.sh" >&2
QUORVEL_BUILD="$build" "$root/scripts/build.sh" >&2
if [ -n "${QUORVEL_CLI:-}" ] || [ ! -x "$build/app/quorvel" ]; then
    exec "$build/cli/quorvel-report" "$@"
fi
exec "$build/app/quorvel" "$@"
