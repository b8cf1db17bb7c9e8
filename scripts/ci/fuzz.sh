#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer) and
# runs each for FUZZ_SECONDS (default 60) from the committed corpus. New inputs go to a scratch
# folder, so the committed corpus stays as it is.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${QUORVEL_FUZZ_BUILD:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"
# The sanitizer and fuzzer runtime must be the one of the clang that is called.
"$root/scripts/install-deps.sh" clang
clangMajor="$(clang -dumpversion | cut -d. -f1)"
"$root/scripts/install-deps.sh" "libclang-rt-$clangMajor-dev"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORVEL_BUILD_APP=OFF -DBUILD_TESTING=OFF -DQUORVEL_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_report fuzz_compare
scratch="$(mktemp -d)"
# A fuzzer keeps its files in /dev/shm/quorvel-fuzz-PID; they go with the scratch folder however
# the run ends, and only this run's (another run may be going on beside it).
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do rm -rf "/dev/shm/quorvel-fuzz-$pid"; done
    rm -rf "$scratch"
}
trap cleanup EXIT
# Crash files land in the scratch folder too.
cd "$scratch"
for target in fuzz_report fuzz_compare; do
    name="${target#fuzz_}"
    mkdir -p "$scratch/$name"
    echo "== $target for ${seconds}s"
    "$build/tests/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
        -rss_limit_mb=4096 "$scratch/$name" "$root/tests/fuzz/corpus/$name" 2>"$scratch/$name.log" &
    pids+=("$!")
    wait "$!" || {
        tail -40 "$scratch/$name.log"
        echo "$target: FAILED"
        exit 1
    }
    grep -E "^(Done|stat::number_of_executed_units)" "$scratch/$name.log" || true
done
