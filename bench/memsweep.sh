#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window (quorvel-unattended, closed by itself at the finish) under address-space limits
# (prlimit --as): for each limit, how each case ends.
#   wide  300 files of 40000 bytes, the last differing everywhere (the limit, 301 columns)
#   two   two files of 4 MiB with a difference every 1000 bytes
#   save  two small files, then Save (Hex) through the real save dialog
#   wsave the 300 files, then the same save (after the run, whatever stopped it)
# Outcomes: finished (saved, for a save); nomem = the "Not enough memory" box (+saved when the
# save then went through); error = another box (its text follows); SIGxxx = killed by that
# signal; hang = still running after TIMEOUT seconds; exitN = exited with N before the window
# ran (2 with "Not enough memory to show the window", 127 when the loader could not map the
# libraries; standard error is kept with KEEP=1). Not a test: limits where the toolkit itself
# gives out move from machine to machine.
# Usage: bench/memsweep.sh [BUILD_DIR]   (default build/)
# Environment: FROM, TO, STEP in MB (default 40, 700, 10); PLATFORM=offscreen (default) or xvfb;
# TIMEOUT in seconds (default 60); CASES (default "wide two save"); KEEP=1 keeps the work folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
quorvel="$build/app/quorvel-unattended"
[ -x "$quorvel" ] || { echo "no $quorvel: build first" >&2; exit 2; }
from="${FROM:-40}" to="${TO:-700}" step="${STEP:-10}" timeout="${TIMEOUT:-60}"
cases="${CASES:-wide two save wsave}"

work="$(mktemp -d /tmp/quorvel-memsweep.XXXXXX)"
xvfb_pid=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    if [ "${KEEP:-0}" = 1 ]; then echo "work folder kept: $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT

if [ "${PLATFORM:-offscreen}" = xvfb ]; then
    display=":$(( 90 + RANDOM % 100 ))"
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    sleep 1
    export DISPLAY="$display" QT_QPA_PLATFORM=xcb
else
    export QT_QPA_PLATFORM=offscreen
fi

mkdir "$work/wide" "$work/two" "$work/save"
head -c 40000 /dev/zero > "$work/wide/f001"
for i in $(seq 2 299); do cp "$work/wide/f001" "$work/wide/$(printf 'f%03d' "$i")"; done
head -c 40000 /dev/zero | tr '\0' '\377' > "$work/wide/f300"
head -c 4194304 /dev/zero > "$work/two/a"
python3 - "$work/two/a" "$work/two/b" <<'EOF'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
for at in range(500, len(data), 1000):
    data[at] = 1
open(sys.argv[2], "wb").write(data)
EOF
printf 'abc\n' > "$work/save/a"
printf 'abd\n' > "$work/save/b"

# How one run ends; $1 the limit in MB, $2 the case.
outcome() {
    local mb="$1" name="$2" err="$work/err.$2.$1" rc=0
    local -a files
    case "$name" in
        wide | wsave) files=("$work"/wide/f*) ;;
        two) files=("$work/two/a" "$work/two/b") ;;
        save) files=("$work/save/a" "$work/save/b") ;;
    esac
    (
        cd "$work"
        case "$name" in *save) export QUORVEL_SAVE_ON_FINISH="$work/saved.$name.$mb.txt" ;; esac
        timeout -k 5 "$timeout" prlimit --as=$(( mb * 1048576 )) --core=0 \
            "$quorvel" "${files[@]}" >/dev/null 2>"$err"
    ) 2>/dev/null || rc=$?
    local saved=""
    case "$name" in *save) grep -q '^quorvel: saved ' "$err" && saved=yes ;; esac
    if [ "$rc" = 124 ] || [ "$rc" = 137 ]; then
        echo hang
    elif [ "$rc" -gt 128 ]; then
        echo "SIG$(kill -l $(( rc - 128 )))"
    elif grep -q '^quorvel: Error: Not enough memory' "$err"; then
        echo "nomem${saved:++saved}"
    elif grep -q '^quorvel: Error: ' "$err"; then
        echo "error: $(grep -m1 "^quorvel: Error: " "$err" | cut -c17-36)"
    elif [ "$rc" != 0 ] || ! grep -q '^quorvel: finished after' "$err"; then
        echo "exit$rc"
    elif [ -n "$saved" ]; then
        echo saved
    else
        case "$name" in *save) echo "not saved" ;; *) echo finished ;; esac
    fi
}

printf '%-8s' "MB"
for c in $cases; do printf '%-22s' "$c"; done
echo
for (( mb = from; mb <= to; mb += step )); do
    printf '%-8s' "$mb"
    for c in $cases; do printf '%-22s' "$(outcome "$mb" "$c")"; done
    echo
done
