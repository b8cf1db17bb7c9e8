#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds Quorvel into build/ or $QUORVEL_BUILD: everything (window, command line
# and tests), or only the targets named.
#   scripts/build.sh [TARGET...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUORVEL_BUILD:-$root/build}"
# The window is asked for every time: a build folder once configured without it would
# otherwise go on leaving it, and its tests, out without a word.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${QUORVEL_BUILD_TYPE:-Release}" \
    -DQUORVEL_BUILD_APP=ON -DBUILD_TESTING=ON >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
