#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cross-builds the core, the report writer, quorvel-report and the core tests for 64-bit Windows
# with mingw-w64, and runs the tests under wine. Exits non-zero when a test fails.
#   scripts/ci-windows.sh [BUILD_DIR]        (default: build-win)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-win}"

"$root/scripts/install-deps.sh" g++-mingw-w64-x86-64-posix googletest wine wine64

cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DQUORVEL_BUILD_APP=OFF -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 2

# A fresh prefix of our own, so nothing from another wine setup leaks in; console programs need
# no display.
prefix="$(mktemp -d /tmp/quorvel-wine-XXXXXX)"
cleanup() {
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
}
trap cleanup EXIT
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wineboot --init >/dev/null 2>&1 || true

cd "$build"
ctest --output-on-failure -j 1
