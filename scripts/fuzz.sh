#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer) and
# runs each for FUZZ_SECONDS (default 60) from the committed corpus. New inputs go to a scratch
# folder, so the committed corpus stays as it is.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUORVEL_FUZZ_BUILD:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"
"$root/scripts/install-deps.sh" clang libclang-rt-14-dev
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORVEL_BUILD_APP=OFF -DBUILD_TESTING=OFF -DQUORVEL_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_report fuzz_compare
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
for target in fuzz_report fuzz_compare; do
    name="${target#fuzz_}"
    mkdir -p "$scratch/$name"
    echo "== $target for ${seconds}s"
    (cd "$scratch" && "$build/tests/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
        -rss_limit_mb=4096 "$scratch/$name" "$root/tests/fuzz/corpus/$name" 2>"$scratch/$name.log") || {
        tail -40 "$scratch/$name.log"
        echo "$target: FAILED"
        exit 1
    }
    grep -E "^(Done|stat::number_of_executed_units)" "$scratch/$name.log" || true
done
rm -rf /dev/shm/quorvel-fuzz-*
