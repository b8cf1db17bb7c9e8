#!/usr/bin/env bash
# Configures and builds Quorvel (window, command line and tests) into build/ or $QUORVEL_BUILD.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUORVEL_BUILD:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${QUORVEL_BUILD_TYPE:-Release}" \
    -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
