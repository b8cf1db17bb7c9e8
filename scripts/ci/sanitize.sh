#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every test built and run with AddressSanitizer and UndefinedBehaviorSanitizer, and the
# comparison's tests (the run, its injected faults, the threaded run) with ThreadSanitizer. Each
# in a build folder of its own.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
jobs="$(nproc)"
"$root/scripts/install-deps.sh"

asan="${QUORVEL_ASAN_BUILD:-$root/build-asan}"
cmake -S "$root" -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$asan" -j "$jobs"
(
    cd "$asan"
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$root/scripts/ci/lsan.supp:print_suppressions=0"
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j 2
)

tsan="${QUORVEL_TSAN_BUILD:-$root/build-tsan}"
cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
    -DQUORVEL_BUILD_APP=OFF -DCMAKE_CXX_FLAGS="-fsanitize=thread" >/dev/null
tsan_tests=(compare_tests fault_tests threaded_tests)
cmake --build "$tsan" -j "$jobs" --target "${tsan_tests[@]}"
for test in "${tsan_tests[@]}"; do
    TSAN_OPTIONS="halt_on_error=1" "$tsan/tests/core/$test"
done
