#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The test command: installs what is missing, builds, and runs every test with ctest.
# Exit status: 0 every test passed; 3 packages are missing and cannot be installed without root
# (see scripts/install-deps.sh); 4 installing or building failed; otherwise ctest's (8 when a
# test failed).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUORVEL_BUILD:-$root/build}"
"$root/scripts/install-deps.sh"
QUORVEL_BUILD="$build" "$root/scripts/build.sh" || exit 4
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j 2
