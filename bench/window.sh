#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Window benchmarks: quorvel-unattended (the window, offscreen, closed by itself at the finish)
# against quorvel-report on the same files.
#   (a) two 2 GiB files with one difference every 64 KiB (the run reaches the 32735 limit)
#   (b) two 300 MiB files that differ once in every block (30720 rows, one per block)
#   (c) 300 files of 64 KiB, the last differing everywhere (the limit, 301 columns)
#   (d) 40 files of 256 MiB with one difference
# For each: start to the finished state, the run alone (Timer1 to finished), the longest wait
# of a call posted to the UI thread every 5 ms (how long input would have waited), the window's
# peak memory, and quorvel-report's time on the same files.
# Then Break: Esc pressed BREAK_MS into the runs of (a) and (b): how long Break took to grey,
# the rows shown then and at the finish, and whether the limit box followed.
# Goals: start to finished within 1.5 x quorvel-report plus the window's own start-up (the
# finish of a run over two empty files), stalls and greying at most 50 ms, peak memory in (c) at
# most 64 MiB. Not a test: it prints figures. The files are sparse (their zeros are holes, read
# without the disk), made under /tmp and removed afterwards.
# Usage: bench/window.sh [BUILD_DIR]   (default build/)
#        BASELINE=OLDER_BUILD_DIR bench/window.sh ...   an older window beside this one, in the
#        same interleaved rounds (new, old, quorvel-report, new, old, ...), so outside load
#        hits all three alike.
#        RUNS (default 5), CASES (default "a b c d break"), BREAK_MS (default 100)
#        PLATFORM=xvfb: the windows on the xcb platform under openbox on a private Xvfb, as a
#        user's desktop would run them (default: offscreen)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${PLATFORM:-offscreen}" = xvfb ] && [ -z "${QUORVEL_BENCH_DISPLAY:-}" ]; then
    export QUORVEL_BENCH_DISPLAY=1
    # shellcheck disable=SC2016 # expanded by the inner shell
    exec "$root/scripts/x11/with-xvfb.sh" bash -c \
        'openbox --sm-disable >/dev/null 2>&1 & sleep 1; exec "$0" "$@"' "$0" "$@"
fi
build="$(cd "${1:-$root/build}" && pwd)"
report="$build/cli/quorvel-report"
runs="${RUNS:-5}"
cases="${CASES:-a b c d break}"
break_ms="${BREAK_MS:-100}"
builds=(new)
declare -A window=([new]="$build/app/quorvel-unattended")
if [ -n "${BASELINE:-}" ]; then
    builds+=(old)
    # Older builds closed quorvel itself through QUORVEL_EXIT_ON_FINISH, exported below.
    window[old]="$(cd "$BASELINE" && pwd)/app/quorvel-unattended"
    [ -x "${window[old]}" ] || window[old]="$(cd "$BASELINE" && pwd)/app/quorvel"
fi
for tool in "${window[@]}" "$report" /usr/bin/time; do
    [ -x "$tool" ] || { echo "no $tool: build or install it first" >&2; exit 2; }
done

work="$(mktemp -d /tmp/quorvel-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
platform=offscreen
[ -z "${QUORVEL_BENCH_DISPLAY:-}" ] || platform=xcb
export QT_QPA_PLATFORM="$platform" QUORVEL_EXIT_ON_FINISH=1 # the latter for older builds only
makefiles="$root/bench/makefiles.py"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# Median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# The largest of the numbers on standard input.
largest() { sort -n | tail -n1; }
# A sparse file of MIB MiB of zeros with COUNT evenly spaced bytes flipped.
sparse() { truncate -s "$2M" "$1"; [ "$3" -eq 0 ] || python3 "$makefiles" patch "$1" "$3"; }

# RUNS interleaved rounds of each window build and quorvel-report; sets, per build B,
# finish_ms[B], run_ms[B], stall_ms[B], peak_kib[B], and report_ms.
declare -A finish_ms run_ms stall_ms peak_kib
measure() {
    local r=() t line b
    declare -A f u s m
    for b in "${builds[@]}"; do f[$b]=""; u[$b]=""; s[$b]=""; m[$b]=""; done
    cat "$@" > /dev/null
    for _ in $(seq "$runs"); do
        for b in "${builds[@]}"; do
            line=$(/usr/bin/time -o "$work/peak" -f %M "${window[$b]}" "$@" 2>&1 >/dev/null |
                   grep 'finished after' || true)
            f[$b]+="$(sed -E 's/.*finished after ([0-9]+) ms.*/\1/' <<<"$line") "
            u[$b]+="$(sed -E 's/.*run ([0-9]+) ms.*/\1/' <<<"$line") "
            s[$b]+="$(sed -E 's/.*stall ([0-9]+) ms.*/\1/' <<<"$line") "
            m[$b]+="$(tail -n1 "$work/peak") "
        done
        t=$(now_ms)
        "$report" -o /dev/null "$@" 2>/dev/null || true
        r+=($(( $(now_ms) - t )))
    done
    for b in "${builds[@]}"; do
        finish_ms[$b]=$(tr ' ' '\n' <<<"${f[$b]}" | grep . | median)
        run_ms[$b]=$(tr ' ' '\n' <<<"${u[$b]}" | grep . | median)
        stall_ms[$b]=$(tr ' ' '\n' <<<"${s[$b]}" | grep . | largest)
        peak_kib[$b]=$(tr ' ' '\n' <<<"${m[$b]}" | grep . | largest)
    done
    report_ms=$(printf '%s\n' "${r[@]}" | median)
}

# The window's own start-up: start to finished over two empty files, per build.
declare -A startup_ms
: > "$work/empty1"
: > "$work/empty2"
measure "$work/empty1" "$work/empty2"
for b in "${builds[@]}"; do startup_ms[$b]=${finish_ms[$b]}; done

# One line per build for the last measure.
print_figures() {
    local b goal
    for b in "${builds[@]}"; do
        goal=$(awk -v r="$report_ms" -v s="${startup_ms[$b]}" 'BEGIN { printf "%d", 1.5 * r + s }')
        printf '    %-4s finished %6s ms (goal <= %s), run %6s ms, stall %4s ms, peak %7s KiB\n' \
            "$b" "${finish_ms[$b]}" "$goal" "${run_ms[$b]}" "${stall_ms[$b]}" "${peak_kib[$b]}"
    done
    echo "    quorvel-report ${report_ms} ms; window start-up: $(for b in "${builds[@]}"; do
        printf '%s %s ms ' "$b" "${startup_ms[$b]}"; done)"
}

# Esc BREAK_MS into each run, RUNS rounds, one line per run and build.
break_runs() {
    local b out
    for _ in $(seq "$runs"); do
        for b in "${builds[@]}"; do
            # A build from before the hook cannot press Break by itself.
            if ! grep -q QUORVEL_BREAK_AFTER_MS "${window[$b]}"; then
                echo "    $b has no Break hook"
                continue
            fi
            out=$(QUORVEL_BREAK_AFTER_MS="$break_ms" "${window[$b]}" "$@" 2>&1 >/dev/null || true)
            printf '    %-4s %s; %s; limit box: %s\n' "$b" \
                "$(grep -o 'break greyed.*' <<<"$out" || echo 'no break (finished first)')" \
                "$(grep -o 'rows shown at the finish.*' <<<"$out" || true)" \
                "$(grep -q 'Too many differences' <<<"$out" && echo yes || echo no)"
        done
    done
}

echo "load before: $(uptime)"
echo "platform: $platform"
echo "median of $runs interleaved rounds (stall and peak: the largest)"
# wants CASE...: whether any of the cases was asked for.
wants() {
    local c
    for c in "$@"; do [[ " $cases " == *" $c "* ]] && return 0; done
    return 1
}

# pair NAME MIB COUNT TITLE: two sparse files of MIB MiB, the second with COUNT evenly spaced
# differences, made when the case or Break asks for them; measured when the case does.
pair() {
    wants "$1" break || return 0
    sparse "$work/${1}1" "$2" 0
    sparse "$work/${1}2" "$2" "$3"
    if wants "$1"; then
        echo "$4"
        measure "$work/${1}1" "$work/${1}2"
        print_figures
    fi
}

pair a 2048 32768 "(a) 2 x 2 GiB, one difference every 64 KiB"
pair b 300 30720 "(b) 2 x 300 MiB, one difference in every block"
if wants c; then
    echo "(c) 300 x 64 KiB, the last differing everywhere"
    mkdir "$work/wide"
    head -c 65536 /dev/zero > "$work/wide/f001"
    for i in $(seq 2 299); do cp "$work/wide/f001" "$work/wide/$(printf 'f%03d' "$i")"; done
    head -c 65536 /dev/zero | tr '\0' '\377' > "$work/wide/f300"
    measure "$work"/wide/*
    print_figures
fi
if wants d; then
    echo "(d) 40 x 256 MiB, one difference"
    mkdir "$work/tall"
    for i in $(seq 1 40); do sparse "$work/tall/$(printf 't%02d' "$i")" 256 0; done
    python3 "$makefiles" patch "$work/tall/t40" 1
    measure "$work"/tall/*
    print_figures
fi
if wants break; then
    echo "Break (Esc) ${break_ms} ms into the run of (a)"
    break_runs "$work/a1" "$work/a2"
    echo "Break (Esc) ${break_ms} ms into the run of (b)"
    break_runs "$work/b1" "$work/b2"
fi
echo "load after: $(uptime)"
