#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds Quorvel into build/ or $QUORVEL_BUILD: everything (window, command line
# and tests), or only the targets named.
#   scripts/build.sh [TARGET...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUORVEL_BUILD:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${QUORVEL_BUILD_TYPE:-Release}" \
    -DBUILD_TESTING=ON >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
