#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Window benchmarks: quorvel-unattended (the window, offscreen, closed by itself at the finish)
# against quorvel-report on the same files.
#   (a) three files with 32735 differences (the limit)
#   (b) two identical 1 GiB files, made under /tmp and removed afterwards
#   (c) the longest stall of the window's event loop during the 1 GiB run
#   (d) 300 files of 40000 bytes, the last differing everywhere (the limit, 301 columns): the
#       window's peak memory and longest stall
# Goals: (a) at most 1.5 x, (b) at most 1.2 x, (c) under 50 ms, (d) at most 64 MiB and no stall
# over 50 ms. Not a test: it prints figures.
# Usage: bench/window.sh [BUILD_DIR]   (default build/)
#        BASELINE=OLDER_BUILD_DIR bench/window.sh ...   an older window beside this one, in the
#        same interleaved rounds (new, old, quorvel-report, new, old, ...), so outside load
#        hits all three alike.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
report="$build/cli/quorvel-report"
runs="${RUNS:-5}"
builds=(new)
declare -A window=([new]="$build/app/quorvel-unattended")
if [ -n "${BASELINE:-}" ]; then
    builds+=(old)
    # Older builds closed quorvel itself through QUORVEL_EXIT_ON_FINISH, exported below.
    window[old]="$(cd "$BASELINE" && pwd)/app/quorvel-unattended"
    [ -x "${window[old]}" ] || window[old]="$(cd "$BASELINE" && pwd)/app/quorvel"
fi
for tool in "${window[@]}" "$report"; do
    [ -x "$tool" ] || { echo "no $tool: build first" >&2; exit 2; }
done

work="$(mktemp -d /tmp/quorvel-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen QUORVEL_EXIT_ON_FINISH=1 # the latter for older builds only

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# The largest of the numbers on standard input.
largest() { sort -n | tail -n1; }

# Wall milliseconds of each window build and of quorvel-report, RUNS rounds; sets, per build B,
# window_ms[B], finish_ms[B], run_ms[B], stall_ms[B], and report_ms.
declare -A window_ms finish_ms run_ms stall_ms
measure() {
    local r=() t line b
    declare -A w f u s
    for b in "${builds[@]}"; do w[$b]=""; f[$b]=""; u[$b]=""; s[$b]=""; done
    for _ in $(seq "$runs"); do
        for b in "${builds[@]}"; do
            t=$(now_ms)
            line=$("${window[$b]}" "$@" 2>&1 >/dev/null | grep 'finished after' || true)
            w[$b]+="$(( $(now_ms) - t )) "
            f[$b]+="$(sed -E 's/.*finished after ([0-9]+) ms.*/\1/' <<<"$line") "
            u[$b]+="$(sed -E 's/.*run ([0-9]+) ms.*/\1/' <<<"$line") "
            s[$b]+="$(sed -E 's/.*stall ([0-9]+) ms.*/\1/' <<<"$line") "
        done
        t=$(now_ms)
        "$report" -o /dev/null "$@" 2>/dev/null || true
        r+=($(( $(now_ms) - t )))
    done
    for b in "${builds[@]}"; do
        window_ms[$b]=$(tr ' ' '\n' <<<"${w[$b]}" | grep . | median)
        finish_ms[$b]=$(tr ' ' '\n' <<<"${f[$b]}" | grep . | median)
        run_ms[$b]=$(tr ' ' '\n' <<<"${u[$b]}" | grep . | median)
        stall_ms[$b]=$(tr ' ' '\n' <<<"${s[$b]}" | grep . | largest)
    done
    report_ms=$(printf '%s\n' "${r[@]}" | median)
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
# The figures of the last measure, against the goal for the ratio given as $1.
print_figures() {
    local b
    for b in "${builds[@]}"; do
        echo "    quorvel ($b): ${window_ms[$b]} ms process, ${finish_ms[$b]} ms start to" \
             "finished state, ${run_ms[$b]} ms of it the run (Timer1 to finished)"
        echo "      ratio (start to finished / report): $(ratio "${finish_ms[$b]}" "$report_ms")," \
             "whole process: $(ratio "${window_ms[$b]}" "$report_ms")," \
             "run alone: $(ratio "${run_ms[$b]}" "$report_ms")  goal <= $1"
    done
    echo "    quorvel-report: ${report_ms} ms"
}
# The longest stall of each build in the last measure, against the goal.
print_stalls() {
    local b
    for b in "${builds[@]}"; do
        echo "    longest event-loop stall ($b): ${stall_ms[$b]} ms  goal < 50"
    done
}

echo "(a) three files, 32735 differences, median of $runs"
head -c 40000 /dev/zero > "$work/zero1"
head -c 40000 /dev/zero | tr '\0' '\377' > "$work/ones"
cp "$work/zero1" "$work/zero2"
measure "$work/zero1" "$work/ones" "$work/zero2"
print_figures 1.5

echo "(b) two identical 1 GiB files, median of $runs"
head -c 1073741824 /dev/urandom > "$work/big1"
cp "$work/big1" "$work/big2"
cat "$work/big1" "$work/big2" > /dev/null
measure "$work/big1" "$work/big2"
print_figures 1.2
echo "(c) the 1 GiB runs:"
print_stalls

echo "(d) 300 files of 40000 bytes, the last differing everywhere, median of $runs"
mkdir "$work/wide"
head -c 40000 /dev/zero > "$work/wide/f001"
for i in $(seq 2 299); do cp "$work/wide/f001" "$work/wide/$(printf 'f%03d' "$i")"; done
head -c 40000 /dev/zero | tr '\0' '\377' > "$work/wide/f300"
rm -f "$work/big1" "$work/big2"
measure "$work"/wide/*
print_figures 1.5
print_stalls
if [ -x /usr/bin/time ]; then
    for b in "${builds[@]}"; do
        /usr/bin/time -o "$work/rss" -f %M "${window[$b]}" "$work"/wide/* >/dev/null 2>&1 || true
        echo "    window peak memory ($b): $(tail -n1 "$work/rss") KiB  goal <= 65536"
    done
fi
