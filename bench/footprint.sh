#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window's footprint after start-up with two small files, on a few core counts: its
# threads, address space (VmSize) and resident memory (VmRSS), read from /proc after the run
# has finished and the window stands idle. It answers whether the window grows with the
# machine (it should not).
# Usage: bench/footprint.sh [BUILD_DIR]   (default build/)
# Environment: CORES, the taskset core lists to try (default "0-1 0-7 all"); SETTLE, seconds
# to wait after start-up (default 2).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
quorvel="$build/app/quorvel"
[ -x "$quorvel" ] || { echo "no $quorvel: build first" >&2; exit 2; }
all="0-$(($(nproc --all) - 1))"
cores="${CORES:-0-1 0-7 all}"
settle="${SETTLE:-2}"

work="$(mktemp -d /tmp/quorvel-footprint.XXXXXX)"
pid=""
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
# The toolkit's runtime folder goes with the work folder, not to /tmp/runtime-$USER.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
printf 'abc' >"$work/a"
printf 'abd' >"$work/b"

echo "# $(date -u +%F), $(nproc --all) cores online, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %7s %12s %12s\n' cores threads "VmSize kB" "VmRSS kB"
for list in $cores; do
    [ "$list" = all ] && list=$all
    QT_QPA_PLATFORM=offscreen taskset -c "$list" "$quorvel" "$work/a" "$work/b" \
        >/dev/null 2>&1 &
    pid=$!
    sleep "$settle"
    status="/proc/$pid/status"
    printf '%-8s %7s %12s %12s\n' "$list" \
        "$(awk '/^Threads:/ { print $2 }' "$status")" \
        "$(awk '/^VmSize:/ { print $2 }' "$status")" \
        "$(awk '/^VmRSS:/ { print $2 }' "$status")"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
done
